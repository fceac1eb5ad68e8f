/*
 * Converts UTF-8 log texts to the GBK code page on Windows and caches each conversion, so the
 * returned pointer stays valid for the process; elsewhere the text passes through unchanged.
 */
#include "session/LogText.h"

#ifdef _WIN32
#include <windows.h>

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>
#endif

namespace jxlpr {

#ifdef _WIN32

const char* LogText(const char* utf8)
{
    if (!utf8)
        return "";
    static std::mutex lock;
    // The map is heap-allocated and never freed, so cached pointers outlive static destruction; an
    // unordered_map keeps its elements' addresses across rehashing.
    static auto* cache = new std::unordered_map<std::string, std::string>();
    std::lock_guard<std::mutex> guard(lock);
    auto it = cache->find(utf8);
    if (it != cache->end())
        return it->second.c_str();
    std::string converted = utf8;
    // With MB_ERR_INVALID_CHARS, invalid UTF-8 gives 0 and the text is cached unconverted.
    int wide = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, nullptr, 0);
    if (wide > 0) {
        std::vector<wchar_t> w(static_cast<size_t>(wide));
        MultiByteToWideChar(CP_UTF8, 0, utf8, -1, w.data(), wide);
        int narrow = WideCharToMultiByte(936, 0, w.data(), -1, nullptr, 0, nullptr, nullptr);
        if (narrow > 0) {
            std::vector<char> n(static_cast<size_t>(narrow));
            WideCharToMultiByte(936, 0, w.data(), -1, n.data(), narrow, nullptr, nullptr);
            converted.assign(n.data());
        }
    }
    return cache->emplace(utf8, std::move(converted)).first->second.c_str();
}

#else

const char* LogText(const char* utf8) { return utf8 ? utf8 : ""; }

#endif

} // namespace jxlpr
