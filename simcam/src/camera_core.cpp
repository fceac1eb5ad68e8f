/*
 * Builds the starting state of one simulated camera and hands out the fault for each request. The
 * constructor preloads the device-information record and a zeroed user-accounts record, and sets
 * what a forced trigger reports. TakeFault runs under the core's lock through With, so its
 * countdowns change together with all other state.
 */
#include "camera_core.h"

#include "bytes.h"

namespace simcam::detail {

Bytes DeviceInfoRecord(const DeviceInfo& info) {
  Bytes r(kDeviceInfoSize, 0);
  PutText(r.data() + 0, 32, info.model);
  PutText(r.data() + 32, 20, info.mac);
  PutU32(r.data() + 52, uint32_t(info.edition));
  PutText(r.data() + 56, 32, info.serial);
  PutText(r.data() + 88, 32, info.hardware);
  PutText(r.data() + 120, 32, info.software);
  PutText(r.data() + 152, 32, info.algorithm);
  return r;
}

CameraState::CameraState(const SimConfig& cfg) : config(cfg), whitelist(cfg.first_whitelist_index) {
  records[{0x1000, 0}] = DeviceInfoRecord(cfg.device);
  records[{0x1800, 0}] = Bytes(kUserAccountsSize, 0);
  // A forced trigger answers with a recognised plate of type 7 (manual
  // trigger) and a small scene picture.
  PlateResult& r = trigger_result;
  r.type = 7;
  r.plate = "\xBE\xA9" "A12345";  // GBK
  r.box[0] = 200;
  r.box[1] = 220;
  r.box[2] = 330;
  r.box[3] = 255;
  trigger_scene.width = 640;
  trigger_scene.height = 360;
  for (int k = 0; k < 4; ++k) trigger_scene.plate_box[k] = r.box[k];
}

Fault CameraCore::TakeFault(Channel channel, uint32_t command) {
  return With([&](CameraState& s) {
    Fault fault;
    auto it = s.faults.find({channel, command});
    // While `after` is above zero, the request gets a default Fault and only the countdown moves:
    // with after=2, the first two requests pass untouched.
    if (it != s.faults.end() && it->second.after > 0) {
      --it->second.after;  // a request before the fault begins
    } else if (it != s.faults.end()) {
      fault = it->second;
      // A count of zero or less never runs out. With count=1, the entry is erased after its single
      // use.
      if (it->second.count > 0 && --it->second.count == 0) s.faults.erase(it);
    }
    // The camera-wide reply delay is added on every path, even when no fault is set.
    fault.delay_ms += s.reply_delay_ms;
    return fault;
  });
}

}  // namespace simcam::detail
