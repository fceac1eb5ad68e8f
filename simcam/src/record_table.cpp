#include "record_table.h"

#include <iterator>

namespace simcam::detail {
namespace {

constexpr SetAnswer H = SetAnswer::kHeader;
constexpr SetAnswer S = SetAnswer::kStatus;

// The user accounts and the serial parameters are kept here as well; the
// command service adds their cipher and their per-port keys. The whitelist
// and the camera log are lists, not records.
constexpr RecordSpec kRecords[] = {
    {0x1800, 0x1801, 231, S},              // user accounts
    {0x6100, 0x6101, 24, H},               // serial parameters (per port)
    {0x6106, 0, 4, H},                     // serial channel switch (request body, int32 reply)
    // Device, network and platform.
    {0x1000, 0, 184, H},                   // device information
    {0x3000, 0x3001, 72, H},               // network settings
    {0x3004, 0x3005, 116, H},              // 4G modem
    {0x0F001004, 0x0F001005, 40, H},       // platform TCP server
    {0x0F001006, 0x0F001007, 88, H},       // HTTP push
    {0x0F001008, 0x0F001009, 52, H},       // message queue
    {0x0F00100A, 0x0F00100B, 324, H},      // P2P
    {0x0F001400, 0x0F001500, 748, H},      // GA/T 1400 (set is not get + 1)
    {0x0F001100, 0x0F001101, 24, H},       // master/slave
    {0x0F001000, 0, 16, H},                // network identifier
    {0x0F001001, 0x0F001002, 128, H},      // description
    {0x0F001003, 0, 68, H},                // default trigger loop
    {0x0F001200, 0, 30, H},                // offline program version
    {0x0F001300, 0, 64, H},                // boot time
    // Clock and maintenance.
    {0x4000, 0x4001, 24, H},               // date and time
    {0x4002, 0x4003, 72, H},               // NTP
    {0x1007, 0x1008, 20, H},               // scheduled reboot
    {0, 0x1001, 4, H},                     // reboot
    {0, 0x1002, 4, H},                     // factory reset
    {0, 0x8000, 0, H},                     // clear the offline database
    {0x1005, 0x1006, 81920, S},            // configuration area (export / import)
    {0, 0x1003, 0, S},                     // firmware announcement
    {0, 0x1004, 0, S},                     // firmware image
    {0, 0x1009, 0, H},                     // ISP image
    // Image, video and storage.
    {0x6104, 0, 12, H},                    // memory card
    {0, 0x6103, 0, S},                     // format the memory card
    {0x5000, 0x5001, 24, H},               // exposure and gain
    {0x5002, 0x5003, 16, H},               // picture basics
    {0x5004, 0x5005, 4, H},                // JPEG quality
    {0x5006, 0x5007, 104, H},              // on-screen display
    {0x5008, 0x5009, 4, H},                // strong-light switch
    {0x500A, 0x500B, 24, S},               // encoding
    {0x500C, 0x500D, 4, H},                // installation distance
    {0x500E, 0x500F, 12, H},               // strong-light values
    {0x5010, 0x5011, 16, H},               // strong-light window
    // Light, fan, relay, lens, serial.
    {0x6000, 0x6001, 12, H},               // fill light
    {0x6002, 0x6003, 4, H},                // fan
    {0, 0x6004, 4, H},                     // relay action
    {0x6005, 0x6006, 4, H},                // fleet mode
    {0x6007, 0, 4, H},                     // input and output lines
    {0, 0x6102, 4, H},                     // lens step
    {0, 0x6105, 264, H},                   // serial transfer out
    // Recognition.
    {0x7002, 0x7003, 84, S},               // trigger loop
    {0x7004, 0x7005, 132, H},              // provinces
    {0x7011, 0x7012, 16, H},               // preset provinces
    {0x7006, 0x7007, 8, H},                // plate size limits
    {0x7008, 0x7009, 4, H},                // plate kinds (legacy)
    {0x7015, 0x7016, 4, H},                // plate kinds
    {0, 0x700A, 0, H},                     // forced trigger
    {0x700B, 0x700C, 4, H},                // plate-frame overlay
    {0x700D, 0x700E, 4, H},                // plate-result overlay
    {0x700F, 0x7010, 4, H},                // no-plate detection
    {0x7013, 0x7014, 328, S},              // plate filter
    {0x7017, 0x7018, 644, S},              // plate remapping
    {0x7019, 0x701A, 4, S},                // stable output
    {0x701B, 0x701C, 4, H},                // fake-plate mode
    // Whitelist rules and outputs.
    {0x7200, 0x7201, 8, H},                // whitelist use
    {0x7202, 0x7203, 8, H},                // whitelist matching
    {0x7204, 0x7205, 84, H},               // outputs
    {0x7206, 0x7207, 22, H},               // special plates
    {0x7208, 0x7209, 64, H},               // LED strobe
    {0x720A, 0x720B, 4, H},                // offline billing
    {0x720C, 0x720D, 4, H},                // gate-open time
    {0x720E, 0x720F, 4, H},                // lane kind
    // Factory test.
    {0x0F000000, 0, 4, H},
    {0x0F000001, 0, 4, H},
    {0x0F000002, 0, 4, H},
    {0x0F000003, 0, 16, H},
    {0x0F000004, 0, 16, H},
    {0x0F000005, 0, 4, H},
    {0x0F000006, 0, 4, H},
    // File transfer steps.
    {0, 0x0F110013, 0, S},
    {0, 0x0F110014, 0, S},
};

}  // namespace

const RecordSpec* FindRecord(uint32_t command) {
  if (command == 0) return nullptr;
  for (const RecordSpec& r : kRecords) {
    if (r.get == command || r.set == command) return &r;
  }
  return nullptr;
}

uint32_t RecordKey(uint32_t command) {
  const RecordSpec* spec = FindRecord(command);
  return spec ? spec->key() : command;
}

}  // namespace simcam::detail
