// Whitelist import and export through the library against the simulated
// camera, with the same CSV code the whitelist page uses: 10,000 and
// 100,000 entries each way (time and the growth of the peak resident
// memory during the step), and paging through 10,000 entries (latency of
// one page request: median and worst).
//
//   whitelist_bench [sizes...]     default: 10000 100000
//
// Import = read the GBK file, convert, parse and check every line, send
// batches of 20 (JxLPRClient_AddWhiteList). Export = query every page,
// format the rows, convert to GBK and write the file. The camera runs in
// this process; its store grows with the import and is counted in the
// import's memory figure (176 bytes and two map entries per entry).
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "JxLPRSDK.h"
#include "TextHelpers.h"
#include "WhiteListCsv.h"
#include "WhiteListRules.h"
#include "simcam/camera.h"

namespace {

constexpr const char* kCameraAddress = "127.0.240.7";
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Resets the peak resident size to the current one (Linux 4.0 and later).
void ResetPeak() {
  // Writing "5" to this file sets the peak resident size (VmHWM) back to the current resident
  // size; when the file cannot be opened, the peak is left as it was.
  std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
  if (!f) return;
  std::fputs("5", f);
  std::fclose(f);
}

// Reads the "VmHWM:" line of /proc/self/status; atol skips the spaces and stops at " kB", so the
// figure is in KiB, and it is 0 when no such line is found.
long PeakKiB() {
  long kib = 0;
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.compare(0, 6, "VmHWM:") == 0) kib = std::atol(line.c_str() + 6);
  return kib;
}

long CurrentKiB() {
  long kib = 0;
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.compare(0, 6, "VmRSS:") == 0) kib = std::atol(line.c_str() + 6);
  return kib;
}

// Builds n rows in the whitelist page's CSV form, e.g. i = 13 gives plate 苏E000013 valid from
// 2026-02-14. Odd rows carry two time windows, and rows with i divisible by 3 get the note a,"b"
// so the quoting path is exercised. The text is converted to the ANSI code page at the end.
std::string MakeCsv(int count) {
  std::wstring text = wl::CsvHeaderLine();
  for (int i = 0; i < count; ++i) {
    wchar_t plate[16], from[32];
    std::swprintf(plate, 16, L"苏E%06d", i);
    std::swprintf(from, 32, L"2026-%02d-%02d 00:00:00", 1 + i % 12, 1 + i % 28);
    text += wl::CsvLine({L"0", plate, L"是", from, L"2031-12-31 23:59:59", L"2025-06-01 12:00:00", i % 2 ? L"是" : L"否",
                         i % 2 ? L"周一(08:00-09:30);周五(22:00-24:00);" : L"", L"否", wl::kPlateKinds[i % 20],
                         wl::kBodyColours[i % 10], i % 3 ? L"访客" : L"a,\"b\""});
  }
  return WideToAnsiString(text);
}

// Fills a batch up to wl::kPerPage entries, sends it and clears it; any remainder goes out in one
// last, smaller batch. Lines the parser counts as bad do not fail the import, and sent is set only
// when every batch was accepted.
bool Import(LPR_HANDLE handle, const std::string& path, size_t& sent) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::wstring text = AnsiToWideString(bytes.c_str());
  std::vector<LPR_WHITELIST_ENTRY> entries;
  size_t bad = 0;
  std::wstring error;
  if (!wl::ParseCsvEntries(text, entries, bad, error)) return false;
  LPR_WHITELIST_BATCH batch{};
  for (const LPR_WHITELIST_ENTRY& e : entries) {
    batch.entries[batch.count++] = e;
    if (batch.count == wl::kPerPage) {
      if (JxLPRClient_AddWhiteList(handle, &batch) != 1) return false;
      // Clearing the whole batch also sets count back to 0 for the next fill.
      std::memset(&batch, 0, sizeof(batch));
    }
  }
  if (batch.count > 0 && JxLPRClient_AddWhiteList(handle, &batch) != 1) return false;
  sent = entries.size();
  return true;
}

bool Export(LPR_HANDLE handle, const std::string& path, size_t& rows) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = true;
  auto write = [&](const std::wstring& text) {
    const std::string ansi = WideToAnsiString(text);
    if (std::fwrite(ansi.data(), 1, ansi.size(), f) != ansi.size()) ok = false;
  };
  write(wl::CsvHeaderLine());
  LPR_WHITELIST_QUERY query{};
  LPR_WHITELIST_PAGE page{};
  int pages = 0;
  rows = 0;
  // Page 1 always runs, because the page count is only known from the total in its reply; later
  // pages run while n <= pages.
  for (int n = 1; ok && (n == 1 || n <= pages); ++n) {
    query.page = n;
    if (JxLPRClient_QueryByPage(handle, &query, &page) != 1) {
      ok = false;
      break;
    }
    if (n == 1) pages = wl::PageCount(page.total);
    std::wstring text;
    // Rows are formatted with the same field order and CSV quoting as the import file, so the
    // export of n entries should again hold n rows.
    for (int i = 0; i < wl::PageEntries(page); ++i) text += wl::CsvLine(wl::EntryFields(page.entries[i]));
    rows += static_cast<size_t>(wl::PageEntries(page));
    write(text);
  }
  // fclose runs even after a failed write, so the file is always closed, and a failing close also
  // fails the export.
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  // atoi turns an argument that is not a number into a size of 0.
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {10000, 100000};

  simcam::SimConfig config;
  config.address = kCameraAddress;
  simcam::Camera camera(config);
  std::string error;
  if (!camera.Start(&error)) {
    std::fprintf(stderr, "simulated camera: %s\n", error.c_str());
    return 1;
  }
  JxLPRClient_Setup();
  LPR_HANDLE handle = JxLPRClient_ConnectDevice(kCameraAddress, LPR_RTSP_PORT_MAIN, 0, "admin");
  if (handle <= 0) {
    std::fprintf(stderr, "login failed: %d\n", handle);
    return 1;
  }
  const std::string dir = "/tmp";
  std::printf("%-10s %-8s %10s %14s %12s\n", "entries", "step", "time ms", "peak +KiB", "file bytes");
  for (int n : sizes) {
    // The store is emptied for each size so the exported row count can be compared with n.
    camera.ClearWhitelist();
    const std::string in = dir + "/kestrel-wl-import-" + std::to_string(n) + ".csv";
    const std::string out = dir + "/kestrel-wl-export-" + std::to_string(n) + ".csv";
    {
      std::ofstream f(in, std::ios::binary);
      f << MakeCsv(n);
    }
    size_t count = 0;
    // The peak is reset and the current size taken as the base just before timing, so the printed
    // figure is this step's growth above its start.
    ResetPeak();
    long base = CurrentKiB();
    auto t0 = Clock::now();
    if (!Import(handle, in, count) || count != size_t(n)) {
      std::fprintf(stderr, "import of %d failed\n", n);
      return 1;
    }
    auto t1 = Clock::now();
    std::printf("%-10d %-8s %10.0f %14ld %12ld\n", n, "import", Ms(t1 - t0), PeakKiB() - base,
                static_cast<long>(std::ifstream(in, std::ios::binary | std::ios::ate).tellg()));
    ResetPeak();
    base = CurrentKiB();
    t0 = Clock::now();
    if (!Export(handle, out, count) || count != size_t(n)) {
      std::fprintf(stderr, "export of %d failed\n", n);
      return 1;
    }
    t1 = Clock::now();
    std::printf("%-10d %-8s %10.0f %14ld %12ld\n", n, "export", Ms(t1 - t0), PeakKiB() - base,
                static_cast<long>(std::ifstream(out, std::ios::binary | std::ios::ate).tellg()));
    std::remove(in.c_str());
    std::remove(out.c_str());
  }

  // Paging through 10,000 entries, one request per page.
  camera.ClearWhitelist();
  LPR_WHITELIST_BATCH batch{};
  // 10,000 entries in batches of 20 make exactly 500 batches with no remainder, matching the 500
  // pages read below.
  for (int i = 0; i < 10000; ++i) {
    LPR_WHITELIST_ENTRY& e = batch.entries[batch.count++];
    std::snprintf(e.plate, sizeof e.plate, "P%06d", i);
    if (batch.count == 20) {
      JxLPRClient_AddWhiteList(handle, &batch);
      std::memset(&batch, 0, sizeof(batch));
    }
  }
  std::vector<double> latencies;
  LPR_WHITELIST_QUERY query{};
  LPR_WHITELIST_PAGE page{};
  // Three passes over 500 pages give 1,500 timings; a page with other than 20 entries stops the
  // run.
  for (int round = 0; round < 3; ++round) {
    for (int p = 1; p <= 500; ++p) {
      query.page = p;
      auto t0 = Clock::now();
      if (JxLPRClient_QueryByPage(handle, &query, &page) != 1 || page.count != 20) {
        std::fprintf(stderr, "page %d failed\n", p);
        return 1;
      }
      latencies.push_back(Ms(Clock::now() - t0));
    }
  }
  std::sort(latencies.begin(), latencies.end());
  // With 1,500 sorted timings the median is element 750 and the 99th percentile is element 1,485.
  std::printf("paging 10000 entries, %zu page requests: median %.3f ms, 99th %.3f ms, worst %.3f ms\n",
              latencies.size(), latencies[latencies.size() / 2], latencies[latencies.size() * 99 / 100],
              latencies.back());
  JxLPRClient_Stop(handle);
  return 0;
}
