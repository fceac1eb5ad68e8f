// A strict JSON reader for the tests: the text must be one complete JSON
// value in valid UTF-8 (no raw control characters in strings, only the
// escapes JSON defines, nothing after the value). Objects keep their members
// in order; numbers are kept as their text and as a double.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace jsontest {

// A parsed JSON value; only the fields matching kind are filled (text holds a string's decoded
// bytes or a number's source text), and a null has no fields set.
struct Value {
    enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
    bool boolean = false;
    double number = 0;
    std::string text; // string value, or a number's text
    std::vector<Value> items;
    std::vector<std::pair<std::string, Value>> members;

    // The member with this key (a null value when missing).
    const Value& operator[](const std::string& key) const
    {
        // One shared null value, so a missing key returns a reference that stays valid after the
        // call.
        static const Value missing;
        // Linear search in member order; with duplicate keys the first one wins, both here and in
        // Has.
        for (const auto& m : members) {
            if (m.first == key)
                return m.second;
        }
        return missing;
    }
    bool Has(const std::string& key) const
    {
        for (const auto& m : members) {
            if (m.first == key)
                return true;
        }
        return false;
    }
};

class Reader {
public:
    // True when text is one valid JSON value; *out is that value, *error why not.
    static bool Parse(const std::string& text, Value* out, std::string* error)
    {
        Reader r(text);
        // UTF-8 is checked over the whole text before parsing, which lets ParseString copy bytes
        // at or above 0x80 unchanged without decoding them again.
        bool ok = r.ValidUtf8() && r.ParseValue(out, 0);
        if (ok) {
            r.SkipSpace();
            // Only trailing whitespace may follow the value: "1 2" fails here at offset 2.
            ok = r.m_pos == text.size();
            if (!ok)
                r.m_error = "text after the value";
        }
        if (!ok && error)
            *error = r.m_error + " at " + std::to_string(r.m_pos);
        return ok;
    }

private:
    // Holds a reference to text, so the Reader must not outlive the string passed to Parse.
    explicit Reader(const std::string& text) : m_text(text) {}

    bool Fail(const char* why)
    {
        m_error = why;
        return false;
    }
    void SkipSpace()
    {
        while (m_pos < m_text.size() &&
               (m_text[m_pos] == ' ' || m_text[m_pos] == '\t' || m_text[m_pos] == '\n' || m_text[m_pos] == '\r'))
            ++m_pos;
    }
    bool Literal(const char* word)
    {
        const std::string w(word);
        // compare clamps the length at the end of the text, so a cut-off word such as "tru" fails
        // rather than reading past the end.
        if (m_text.compare(m_pos, w.size(), w) != 0)
            return Fail("bad literal");
        m_pos += w.size();
        return true;
    }
    bool ValidUtf8()
    {
        const auto* p = reinterpret_cast<const unsigned char*>(m_text.data());
        const size_t n = m_text.size();
        for (size_t i = 0; i < n;) {
            unsigned c = p[i];
            // extra is the count of continuation bytes the lead byte announces (110xxxxx gives 1,
            // 1110xxxx gives 2, 11110xxx gives 3); a stray continuation byte or a lead byte above
            // 0xF7 gives -1.
            int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
            if (extra < 0 || i + static_cast<size_t>(extra) >= n + (extra == 0 ? 1 : 0))
                return Fail("invalid UTF-8");
            // The mask 0x3F >> extra keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07. For
            // C3 A9 this gives 3, and the loop then makes (3 << 6) | 0x29 = 0xE9.
            uint32_t cp = extra == 0 ? c : c & (0x3F >> extra);
            for (int k = 1; k <= extra; ++k) {
                if (i + static_cast<size_t>(k) >= n || (p[i + k] & 0xC0) != 0x80)
                    return Fail("invalid UTF-8");
                cp = (cp << 6) | (p[i + k] & 0x3F);
            }
            // Rejects overlong forms (C0 80 decodes to 0, below 0x80), values past U+10FFFF and
            // encoded surrogates.
            const uint32_t minimum[] = {0, 0x80, 0x800, 0x10000};
            if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
                return Fail("invalid UTF-8");
            i += static_cast<size_t>(extra) + 1;
        }
        return true;
    }
    // Writes a code point as one to four UTF-8 bytes; callers pass only values up to 0x10FFFF that
    // are not surrogates.
    static void PutUtf8(uint32_t cp, std::string* out)
    {
        if (cp < 0x80) {
            *out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            *out += static_cast<char>(0xC0 | (cp >> 6));
            *out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            *out += static_cast<char>(0xE0 | (cp >> 12));
            *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            *out += static_cast<char>(0xF0 | (cp >> 18));
            *out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    bool Hex4(uint32_t* v)
    {
        // All four hex digits must be present before any is read.
        if (m_pos + 4 > m_text.size())
            return Fail("short \\u escape");
        *v = 0;
        for (int i = 0; i < 4; ++i) {
            char c = m_text[m_pos++];
            int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (d < 0)
                return Fail("bad \\u escape");
            *v = (*v << 4) | static_cast<uint32_t>(d);
        }
        return true;
    }
    bool ParseString(std::string* out)
    {
        ++m_pos; // the opening quote
        for (;;) {
            if (m_pos >= m_text.size())
                return Fail("unterminated string");
            // Compared as unsigned, so bytes at or above 0x80 are not taken for control characters
            // below 0x20.
            unsigned char c = static_cast<unsigned char>(m_text[m_pos++]);
            if (c == '"')
                return true;
            if (c < 0x20)
                return Fail("raw control character in a string");
            if (c != '\\') {
                *out += static_cast<char>(c);
                continue;
            }
            if (m_pos >= m_text.size())
                return Fail("unterminated escape");
            char e = m_text[m_pos++];
            switch (e) {
            case '"': *out += '"'; break;
            case '\\': *out += '\\'; break;
            case '/': *out += '/'; break;
            case 'b': *out += '\b'; break;
            case 'f': *out += '\f'; break;
            case 'n': *out += '\n'; break;
            case 'r': *out += '\r'; break;
            case 't': *out += '\t'; break;
            case 'u': {
                uint32_t cp;
                if (!Hex4(&cp))
                    return false;
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    uint32_t low;
                    if (m_text.compare(m_pos, 2, "\\u") != 0)
                        return Fail("lone surrogate");
                    m_pos += 2;
                    if (!Hex4(&low) || low < 0xDC00 || low > 0xDFFF)
                        return Fail("lone surrogate");
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                    return Fail("lone surrogate");
                }
                PutUtf8(cp, out);
                break;
            }
            default:
                return Fail("unknown escape");
            }
        }
    }
    bool ParseNumber(Value* out)
    {
        const size_t start = m_pos;
        // ParseValue has already checked that m_pos is inside the text and that this character is
        // '-' or a digit.
        if (m_text[m_pos] == '-')
            ++m_pos;
        // Advances over a run of digits and returns its length, so 0 means no digit was there.
        auto digits = [&] {
            size_t s = m_pos;
            while (m_pos < m_text.size() && m_text[m_pos] >= '0' && m_text[m_pos] <= '9')
                ++m_pos;
            return m_pos - s;
        };
        const size_t intStart = m_pos;
        if (digits() == 0)
            return Fail("bad number");
        // "0" and "0.5" pass, "01" fails; a '-' before the zero does not change this because
        // intStart is after it.
        if (m_text[intStart] == '0' && m_pos - intStart > 1)
            return Fail("leading zero");
        if (m_pos < m_text.size() && m_text[m_pos] == '.') {
            ++m_pos;
            if (digits() == 0)
                return Fail("bad fraction");
        }
        if (m_pos < m_text.size() && (m_text[m_pos] == 'e' || m_text[m_pos] == 'E')) {
            ++m_pos;
            if (m_pos < m_text.size() && (m_text[m_pos] == '+' || m_text[m_pos] == '-'))
                ++m_pos;
            if (digits() == 0)
                return Fail("bad exponent");
        }
        out->kind = Value::Number;
        // The source text is kept as well, so integers too long for a double's precision can still
        // be compared exactly.
        out->text = m_text.substr(start, m_pos - start);
        out->number = std::strtod(out->text.c_str(), nullptr);
        return true;
    }
    bool ParseValue(Value* out, int depth)
    {
        // Caps recursion, so a deeply nested input fails with "too deep" instead of overflowing
        // the stack.
        if (depth > 64)
            return Fail("too deep");
        SkipSpace();
        if (m_pos >= m_text.size())
            return Fail("value expected");
        char c = m_text[m_pos];
        if (c == '"') {
            out->kind = Value::String;
            return ParseString(&out->text);
        }
        if (c == '{') {
            out->kind = Value::Object;
            ++m_pos;
            SkipSpace();
            if (m_pos < m_text.size() && m_text[m_pos] == '}') {
                ++m_pos;
                return true;
            }
            for (;;) {
                // After a ',' a key must follow, so a trailing comma as in {"a":1,} fails with
                // "key expected".
                SkipSpace();
                if (m_pos >= m_text.size() || m_text[m_pos] != '"')
                    return Fail("key expected");
                std::string key;
                if (!ParseString(&key))
                    return false;
                SkipSpace();
                if (m_pos >= m_text.size() || m_text[m_pos] != ':')
                    return Fail("':' expected");
                ++m_pos;
                Value v;
                if (!ParseValue(&v, depth + 1))
                    return false;
                // Members are appended in source order; duplicates are kept, not merged.
                out->members.emplace_back(std::move(key), std::move(v));
                SkipSpace();
                if (m_pos < m_text.size() && m_text[m_pos] == ',') {
                    ++m_pos;
                    continue;
                }
                if (m_pos < m_text.size() && m_text[m_pos] == '}') {
                    ++m_pos;
                    return true;
                }
                return Fail("',' or '}' expected");
            }
        }
        if (c == '[') {
            out->kind = Value::Array;
            ++m_pos;
            SkipSpace();
            if (m_pos < m_text.size() && m_text[m_pos] == ']') {
                ++m_pos;
                return true;
            }
            for (;;) {
                // A trailing comma reaches ParseValue with ']' and fails there as an unexpected
                // character.
                Value v;
                if (!ParseValue(&v, depth + 1))
                    return false;
                out->items.push_back(std::move(v));
                SkipSpace();
                if (m_pos < m_text.size() && m_text[m_pos] == ',') {
                    ++m_pos;
                    continue;
                }
                if (m_pos < m_text.size() && m_text[m_pos] == ']') {
                    ++m_pos;
                    return true;
                }
                return Fail("',' or ']' expected");
            }
        }
        if (c == 't') {
            out->kind = Value::Bool;
            out->boolean = true;
            return Literal("true");
        }
        if (c == 'f') {
            out->kind = Value::Bool;
            return Literal("false");
        }
        // kind is left as it is, which is Null for a Value that was default-constructed.
        if (c == 'n')
            return Literal("null");
        if (c == '-' || (c >= '0' && c <= '9'))
            return ParseNumber(out);
        return Fail("unexpected character");
    }

    const std::string& m_text;
    // Index of the next byte to read; after a failure it is the offset Parse reports.
    size_t m_pos = 0;
    std::string m_error;
};

} // namespace jsontest
