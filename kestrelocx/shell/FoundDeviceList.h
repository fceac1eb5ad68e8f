// The rules of the device search dialog's result list, without a window:
// one row per MAC text, rows in numeric address order. Portable.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the list compares of a row: its address and MAC texts (ANSI, as the
// library reports them).
struct FoundDeviceKey {
  std::string address;
  std::string mac;
};

// True when dotted address `a` comes before `b`: both split at "." into
// exactly four parts, compared part by part as decimal numbers. An address
// that is not four parts (or equal ones) is not before anything.
bool FoundAddressBefore(const std::string& a, const std::string& b);

// Where a new device goes: -1 when a row with the same MAC text (its first
// 24 bytes) is listed already, else the index of the first row whose
// address comes after the new one, or the number of rows.
int FoundDeviceInsertPosition(const std::vector<FoundDeviceKey>& rows, const FoundDeviceKey& device);

// The four numbers of an address text a camera reported (its address, mask
// or gateway): four parts separated by ".", each made of decimal digits only
// and at most 255. Leading zeros are read as decimal ("255.255.255.000" is
// 255.255.255.0), as the camera means them. False for any other text.
bool ReadCameraAddress(const std::string& text, uint8_t out[4]);
