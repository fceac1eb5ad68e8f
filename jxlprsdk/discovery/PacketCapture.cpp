/*
 * Wraps the packet-capture library for discovery: ListCaptureInterfaces names the usable
 * interfaces, and CaptureHandle opens one, passes every captured frame to a callback and stops on
 * request. Every call goes through Api(), a table of eleven function pointers. Natively the table
 * points at the linked libpcap functions. On Windows it is filled once from wpcap.dll and is null
 * when the DLL or any function is missing; then listing and opening fail with an error text, Loop
 * returns false and BreakLoop and Close only touch the handle's own state. A handle is used as
 * Open, then Loop on one thread with BreakLoop from any thread, then Close or the destructor.
 */
#include "discovery/PacketCapture.h"

#include <mutex>

#ifdef _WIN32
#include <winsock2.h>
#include <windows.h>
#else
#include <pcap/pcap.h>
#endif

namespace jxlpr {
namespace discovery {

namespace {

// Read time-out given to pcap_open_live: the longest the driver may hold captured packets before
// next_ex hands them over.
constexpr int kReadTimeoutMs = 100;

#ifdef _WIN32
// The part of the WinPcap interface that discovery uses (cdecl functions).
constexpr int kErrorBufferSize = 256;
// The link-type value pcap_datalink reports for Ethernet.
constexpr int kLinkEthernet = 1;
// These structs mirror the layouts of the library's own types, since on Windows no pcap header is
// included; field order and types must match the DLL's.
struct pcap_addr {
    pcap_addr* next;
    sockaddr* addr;
    sockaddr* netmask;
    sockaddr* broadaddr;
    sockaddr* dstaddr;
};
struct pcap_if {
    pcap_if* next;
    char* name;
    char* description;
    pcap_addr* addresses;
    uint32_t flags;
};
struct bpf_program {
    unsigned int bf_len;
    void* bf_insns;
};
// The timestamp is two longs, as in the Windows timeval; Loop uses only caplen.
struct pcap_pkthdr {
    struct {
        long tv_sec;
        long tv_usec;
    } ts;
    uint32_t caplen;
    uint32_t len;
};
using pcap_t = void;

// The pointer table filled by Resolve; __cdecl matches the calling convention of the DLL's
// exports.
struct CaptureApi {
    int(__cdecl* findalldevs)(pcap_if**, char*);
    void(__cdecl* freealldevs)(pcap_if*);
    pcap_t*(__cdecl* open_live)(const char*, int, int, int, char*);
    int(__cdecl* datalink)(pcap_t*);
    int(__cdecl* compile)(pcap_t*, bpf_program*, const char*, int, uint32_t);
    int(__cdecl* setfilter)(pcap_t*, bpf_program*);
    void(__cdecl* freecode)(bpf_program*);
    int(__cdecl* next_ex)(pcap_t*, pcap_pkthdr**, const unsigned char**);
    void(__cdecl* breakloop)(pcap_t*);
    void(__cdecl* close)(pcap_t*);
    char*(__cdecl* geterr)(pcap_t*);
};

// GetProcAddress's result is cast through void* to the exact pointer type; the result is false
// when the name is not exported.
template <class F>
bool Resolve(HMODULE module, const char* name, F* function)
{
    *function = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    return *function != nullptr;
}

// wpcap.dll's functions, or null when the DLL or one of them is missing.
const CaptureApi* Api()
{
    static CaptureApi api;
    static const CaptureApi* loaded = nullptr;
    static std::once_flag once;
    // call_once makes concurrent first searches load the DLL once; after a failed load the flag is
    // still set, so Api returns null for the rest of the process.
    std::call_once(once, [] {
        HMODULE module = LoadLibraryA("wpcap.dll");
        if (!module)
            return;
        // The && chain stops at the first missing name and leaves loaded null, so a partly
        // resolved table is never handed out.
        bool ok = Resolve(module, "pcap_findalldevs", &api.findalldevs) &&
                  Resolve(module, "pcap_freealldevs", &api.freealldevs) &&
                  Resolve(module, "pcap_open_live", &api.open_live) && Resolve(module, "pcap_datalink", &api.datalink) &&
                  Resolve(module, "pcap_compile", &api.compile) && Resolve(module, "pcap_setfilter", &api.setfilter) &&
                  Resolve(module, "pcap_freecode", &api.freecode) && Resolve(module, "pcap_next_ex", &api.next_ex) &&
                  Resolve(module, "pcap_breakloop", &api.breakloop) && Resolve(module, "pcap_close", &api.close) &&
                  Resolve(module, "pcap_geterr", &api.geterr);
        // The module stays loaded for the life of the process.
        if (ok)
            loaded = &api;
    });
    return loaded;
}
#else
constexpr int kErrorBufferSize = PCAP_ERRBUF_SIZE;
constexpr int kLinkEthernet = DLT_EN10MB;
struct CaptureApi {
    decltype(&pcap_findalldevs) findalldevs;
    decltype(&pcap_freealldevs) freealldevs;
    decltype(&pcap_open_live) open_live;
    decltype(&pcap_datalink) datalink;
    decltype(&pcap_compile) compile;
    decltype(&pcap_setfilter) setfilter;
    decltype(&pcap_freecode) freecode;
    decltype(&pcap_next_ex) next_ex;
    decltype(&pcap_breakloop) breakloop;
    decltype(&pcap_close) close;
    decltype(&pcap_geterr) geterr;
};
const CaptureApi* Api()
{
    // Natively the functions are linked, so this table is never null.
    static const CaptureApi api = {&pcap_findalldevs, &pcap_freealldevs, &pcap_open_live, &pcap_datalink,
                                   &pcap_compile,     &pcap_setfilter,   &pcap_freecode,  &pcap_next_ex,
                                   &pcap_breakloop,   &pcap_close,       &pcap_geterr};
    return &api;
}
using pcap_if = pcap_if_t;
#endif
using PcapPtr = pcap_t*;

} // namespace

bool ListCaptureInterfaces(std::vector<std::string>* names, std::string* error)
{
    // The list is cleared first, so a failure leaves it empty.
    names->clear();
    const CaptureApi* api = Api();
    if (!api) {
        *error = "wpcap.dll is not available";
        return false;
    }
    char errorBuffer[kErrorBufferSize] = {};
    pcap_if* list = nullptr;
    if (api->findalldevs(&list, errorBuffer) != 0) {
        *error = errorBuffer;
        return false;
    }
    for (pcap_if* i = list; i; i = i->next) {
        // Interfaces without a name or without any address are skipped and so are never opened for
        // capture.
        if (i->name && i->name[0] && i->addresses)
            names->push_back(i->name);
    }
    // An empty list may come back null and is then not freed.
    if (list)
        api->freealldevs(list);
    return true;
}

CaptureHandle::~CaptureHandle() { Close(); }

bool CaptureHandle::Open(const std::string& name, std::string* error)
{
    // Reopening closes the previous handle first.
    Close();
    const CaptureApi* api = Api();
    if (!api) {
        *error = "no capture library";
        return false;
    }
    char errorBuffer[kErrorBufferSize] = {};
    // The read time-out is how long the driver may hold captured answers
    // back: the host's search lasts one second and the control's two ticks,
    // so answers held for a whole second would come after the search ended.
    void* pcap = api->open_live(name.c_str(), 65536, 1, kReadTimeoutMs, errorBuffer);
    if (!pcap) {
        *error = errorBuffer;
        return false;
    }
    PcapPtr p = static_cast<PcapPtr>(pcap);
    // Only Ethernet framing is accepted, because AnswerPayload parses Ethernet frames.
    bool ok = api->datalink(p) == kLinkEthernet;
    if (!ok) {
        *error = "not an Ethernet interface";
    } else {
        bpf_program program{};
        // An empty expression matches every packet, so answers are picked out later by
        // AnswerPayload; the filter program is freed only after it has been set.
        ok = api->compile(p, &program, "", 1, 0xFFFFFF) == 0 && api->setfilter(p, &program) == 0;
        if (!ok)
            *error = api->geterr(p);
        else
            api->freecode(&program);
    }
    // On any failure the handle is closed here and m_pcap stays null.
    if (!ok) {
        api->close(p);
        return false;
    }
    m_pcap = pcap;
    return true;
}

bool CaptureHandle::Loop(const std::function<void(const uint8_t*, size_t)>& onPacket)
{
    const CaptureApi* api = Api();
    // Without an open handle Loop returns false at once.
    if (!m_pcap || !api)
        return false;
    PcapPtr p = static_cast<PcapPtr>(m_pcap);
    // Packet by packet rather than with the library's own loop, which not
    // every capture library implements.
    while (!m_broken.load()) {
        pcap_pkthdr* header = nullptr;
        const unsigned char* data = nullptr;
        // next_ex returns 1 for a packet, 0 when the read time-out passed without one, -1 on error
        // and -2 after breakloop. A time-out loops back to check m_broken, and an error after
        // BreakLoop still counts as broken.
        const int rc = api->next_ex(p, &header, &data);
        // caplen is passed, so a frame longer than the 65,536-byte snapshot arrives cut.
        if (rc == 1 && header && data)
            onPacket(data, header->caplen);
        else if (rc == -2)
            return true;  // broken
        else if (rc < 0)
            return m_broken.load();
    }
    // Reached when BreakLoop set the flag before or between reads.
    return true;
}

void CaptureHandle::BreakLoop()
{
    // The flag is set before pcap_breakloop, so a Loop that has not started yet or is between
    // reads also stops.
    m_broken = true;
    const CaptureApi* api = Api();
    if (m_pcap && api)
        api->breakloop(static_cast<PcapPtr>(m_pcap));
}

void CaptureHandle::Close()
{
    const CaptureApi* api = Api();
    if (m_pcap && api)
        api->close(static_cast<PcapPtr>(m_pcap));
    // Cleared so that a second Close or the destructor does nothing.
    m_pcap = nullptr;
}

} // namespace discovery
} // namespace jxlpr
