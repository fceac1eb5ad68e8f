// The three DES keys the library speaks with the camera.
//
// The camera expects fixed keys: the login key (login record), the ID key (ID
// record) and the user-accounts key (accounts record). They are built in with
// their standard values and can be replaced, for cameras built with other
// keys, by an optional settings file "JxLPRSDK.ini" in the folder of the
// library module (the DLL, or the program that links the library statically).
// The file is read once, on the first use of a key; without the file, or for
// an entry that is missing or not exactly 8 characters long, the built-in
// value stays in force. Format:
//
//     [Keys]
//     LoginKey=3Rd2Kq0v
//     IdKey=8tb2nw41
//     AccountKey=m572PxrT
//
// Section and entry names are compared without regard to case; blanks around
// names and values are dropped; lines starting with ';' or '#' are comments.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace jxlpr {

using DesKey = std::array<uint8_t, 8>;

struct KeySettings {
    DesKey loginKey;
    DesKey idKey;
    DesKey accountKey;

    // The built-in keys "3Rd2Kq0v", "8tb2nw41" and "m572PxrT".
    static KeySettings Defaults();
    // The built-in keys overridden by the [Keys] entries of an INI text.
    static KeySettings FromIniText(const std::string& text);
    // As FromIniText with the file's contents; the defaults when it cannot be read.
    static KeySettings FromFile(const std::string& path);
};

// The value of an entry of an INI text (the last one of that name in the
// section that accept, when given, takes), with the rules above; false when
// there is none.
bool FindIniValue(const std::string& text, const char* section, const char* name, std::string* value,
                  bool (*accept)(const std::string&) = nullptr);

// The contents of a settings file; empty when it cannot be read.
std::string ReadSettingsFile(const std::string& path);

// The text of "JxLPRSDK.ini" beside the library module, read once (empty
// without the file). Other settings of the library are read from it too.
const std::string& LibrarySettingsText();

// The keys in force: read once from "JxLPRSDK.ini" beside the library module.
const KeySettings& LibraryKeys();

// The folder of the module that contains the library, with a trailing
// separator; empty when it cannot be found.
std::string LibraryModuleFolder();

constexpr const char* kSettingsFileName = "JxLPRSDK.ini";

} // namespace jxlpr
