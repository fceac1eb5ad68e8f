/*
 * Supplies the three 8-byte DES keys: the built-in values, replaced by any [Keys] entry of exactly
 * 8 characters found in INI text. LibraryKeys finds the folder of the module holding this code,
 * reads the settings file there, and parses it through FromIniText, which calls FindIniValue once
 * per key. LibraryKeys and LibrarySettingsText each read once and keep the result in a
 * function-local static, so later changes to the file are never seen.
 */
#include "protocol/KeySettings.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace jxlpr {

namespace {

// Copies exactly 8 bytes, so text must hold at least 8 readable bytes; FromIniText passes only
// values already checked to be that long.
DesKey KeyOf(const char* text)
{
    DesKey key{};
    std::memcpy(key.data(), text, key.size());
    return key;
}

// The cast to unsigned char keeps isspace defined for bytes above 127; a line that is all blanks
// becomes empty.
std::string Trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

bool SameName(const std::string& a, const char* b)
{
    size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace

KeySettings KeySettings::Defaults()
{
    return KeySettings{KeyOf("3Rd2Kq0v"), KeyOf("8tb2nw41"), KeyOf("m572PxrT")};
}

bool FindIniValue(const std::string& text, const char* section, const char* name, std::string* value,
                  bool (*accept)(const std::string&))
{
    bool inSection = false;
    bool found = false;
    size_t pos = 0;
    // Lines end at '\n'; a CR from a CR LF ending is removed by Trim as whitespace.
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = Trim(text.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line[0] == '[') {
            size_t close = line.find(']');
            // A header without ']' ends the current section, and entries before any header are
            // ignored.
            inSection = close != std::string::npos && SameName(Trim(line.substr(1, close - 1)), section);
            continue;
        }
        size_t eq = line.find('=');
        if (!inSection || eq == std::string::npos || !SameName(Trim(line.substr(0, eq)), name))
            continue;
        // The last entry of a name that is accepted counts.
        std::string entry = Trim(line.substr(eq + 1));
        // A rejected entry keeps the last accepted one: "LoginKey=abcdefgh" followed by
        // "LoginKey=abc" still yields "abcdefgh".
        if (accept && !accept(entry))
            continue;
        *value = entry;
        found = true;
    }
    return found;
}

KeySettings KeySettings::FromIniText(const std::string& text)
{
    KeySettings keys = Defaults();
    const struct {
        const char* name;
        DesKey* key;
    } entries[] = {{"LoginKey", &keys.loginKey}, {"IdKey", &keys.idKey}, {"AccountKey", &keys.accountKey}};
    for (const auto& entry : entries) {
        std::string value;
        // The lambda captures nothing, so it converts to the plain function pointer; a 7- or
        // 9-character value keeps the default.
        if (FindIniValue(text, "Keys", entry.name, &value, [](const std::string& v) { return v.size() == DesKey().size(); }))
            *entry.key = KeyOf(value.c_str());
    }
    return keys;
}

std::string ReadSettingsFile(const std::string& path)
{
    std::string text;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return text;
    // A settings file is a few lines; anything beyond 64 KiB is not read.
    char buffer[4096];
    size_t n;
    // The size is checked before each 4096-byte read, so the text can end up to 4095 bytes past
    // 65536.
    while (text.size() < 65536 && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        text.append(buffer, n);
    std::fclose(f);
    return text;
}

const std::string& LibrarySettingsText()
{
    static const std::string text = [] {
        std::string folder = LibraryModuleFolder();
        return folder.empty() ? std::string() : ReadSettingsFile(folder + kSettingsFileName);
    }();
    return text;
}

KeySettings KeySettings::FromFile(const std::string& path) { return FromIniText(ReadSettingsFile(path)); }

std::string LibraryModuleFolder()
{
    std::string path;
#ifdef _WIN32
    HMODULE module = nullptr;
    // Passing this function's own address finds the DLL or executable that contains it; the
    // unchanged reference count means the module needs no release.
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCSTR>(&LibraryModuleFolder), &module)) {
        char name[MAX_PATH];
        DWORD n = GetModuleFileNameA(module, name, MAX_PATH);
        // A count equal to MAX_PATH means the name was cut, so the path stays empty.
        if (n > 0 && n < MAX_PATH)
            path.assign(name, n);
    }
    const char* separators = "\\/";
#else
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&LibraryModuleFolder), &info) && info.dli_fname)
        path = info.dli_fname;
    const char* separators = "/";
#endif
    size_t cut = path.find_last_of(separators);
    // The folder keeps its trailing separator, so the file name can be appended directly.
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

const KeySettings& LibraryKeys()
{
    static const KeySettings keys = KeySettings::FromIniText(LibrarySettingsText());
    return keys;
}

} // namespace jxlpr
