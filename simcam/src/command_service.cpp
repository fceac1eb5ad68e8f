#include <algorithm>

#include "ports.h"

#include "des_cipher.h"
#include "record_table.h"

namespace simcam::detail {
namespace {

constexpr uint32_t kUserAccountsGet = 0x1800;
constexpr uint32_t kUserAccountsSet = 0x1801;
constexpr size_t kUserAccountsEnciphered = 224;
constexpr uint32_t kSerialGet = 0x6100;
constexpr uint32_t kSerialSet = 0x6101;
constexpr size_t kSerialSize = 24;
constexpr uint32_t kWhitelistAdd = 0x7100;
constexpr uint32_t kWhitelistBatch = 0x7101;
constexpr uint32_t kWhitelistDelete = 0x7102;
constexpr uint32_t kWhitelistClear = 0x7103;
constexpr uint32_t kWhitelistModify = 0x7104;
constexpr uint32_t kWhitelistByPlate = 0x7105;
constexpr uint32_t kWhitelistByPage = 0x7106;
constexpr uint32_t kLogQuery = 0x7400;
constexpr uint32_t kPickupPhoto = 0x7300;
constexpr uint32_t kPictureDir = 0x7301;
constexpr uint32_t kPictureData = 0x7302;
constexpr uint32_t kDownloadDir = 0x7303;
constexpr uint32_t kUpgradeAnnounce = 0x1003;
constexpr uint32_t kUpgradeFile = 0x1004;
constexpr uint32_t kTransferDescriptor = 0x0F110013;
constexpr uint32_t kTransferFile = 0x0F110014;

constexpr uint32_t kForcedTrigger = 0x700A;

// A request record of a query, zero-padded to its size when it came short.
Bytes Padded(const Bytes& body, size_t size) {
  Bytes r(body.begin(), body.begin() + long(std::min(body.size(), size)));
  r.resize(size, 0);
  return r;
}

}  // namespace

Reply CommandService::Body(uint32_t command, Bytes body) const {
  return Reply{kCommandMagic, command | kReplyFlag, std::move(body), std::nullopt, {}};
}

Reply CommandService::Status(uint32_t command, uint32_t status) const {
  return Reply{kCommandMagic, command | kReplyFlag, {}, status, {}};
}

Bytes CommandService::Plain(const Header& header, const Bytes& body) {
  if (header.command != kUserAccountsSet || body.size() != kUserAccountsSize) return {};
  Bytes plain = body;
  DesEcbDecipher(core_.initial().user_key, plain.data(), kUserAccountsEnciphered);
  return plain;
}

Reply CommandService::Process(const Header& header, const Bytes& body, Session&) {
  Reply reply = core_.With([&](CameraState& s) -> Reply {
    switch (header.command) {
      case kUserAccountsGet:
      case kUserAccountsSet:
        return UserAccounts(header, body, s);
      case kSerialGet:
      case kSerialSet:
        return SerialParameter(header, body, s);
      case kWhitelistAdd:
      case kWhitelistBatch:
      case kWhitelistDelete:
      case kWhitelistClear:
      case kWhitelistModify:
      case kWhitelistByPlate:
      case kWhitelistByPage:
        return WhitelistRequest(header, body, s);
      case kLogQuery:
        return Body(header.command, s.log.Page(Padded(body, kLogQuerySize).data()));
      case kPickupPhoto:
        return Body(header.command, s.pictures.Pickup());
      case kPictureDir:
        return Body(header.command, s.pictures.Listing(body));
      case kPictureData:
        return Body(header.command, s.pictures.Picture(body));
      case kDownloadDir: {
        Reply download = Body(header.command, {});
        download.body = s.pictures.Download(body, &download.stored);
        return download;
      }
      // The upgrade's announcement carries the file length in the parameter,
      // the transfer's with the descriptor text as its body.
      case kUpgradeAnnounce:
        return Status(header.command, s.upgrade.Announce(header.parameter, {}));
      case kUpgradeFile:
        return Status(header.command, s.upgrade.Receive(body));
      case kTransferDescriptor:
        return Status(header.command,
                      s.transfer.Announce(header.parameter, std::string(body.begin(), body.end())));
      case kTransferFile:
        return Status(header.command, s.transfer.Receive(body));
      default:
        // A text command answers with a reply preloaded for it, else with
        // the text device's own answer.
        if (TextDevice::Handles(header.command) && !s.records.count({header.command, 0}))
          return Body(header.command, s.text.Answer(header.command, body));
        return Record(header, body, s);
    }
  });
  if (header.command == kForcedTrigger && forced_trigger_) forced_trigger_();
  return reply;
}

// The camera keeps the accounts in plain text; the first 224 bytes travel
// enciphered with the user-accounts key.
Reply CommandService::UserAccounts(const Header& header, const Bytes& body, CameraState& s) {
  auto& stored = s.records[{kUserAccountsGet, 0}];
  if (header.command == kUserAccountsGet) {
    Bytes wire = Padded(stored, kUserAccountsSize);
    DesEcbEncipher(core_.initial().user_key, wire.data(), kUserAccountsEnciphered);
    return Body(header.command, std::move(wire));
  }
  if (body.size() != kUserAccountsSize) return Status(header.command, 1);
  stored = Plain(header, body);
  return Status(header.command, 0);
}

// One record per serial port: a get names the port (1 or 2) in the header's
// parameter, a set in the record's first word (0 or 1).
Reply CommandService::SerialParameter(const Header& header, const Bytes& body, CameraState& s) {
  if (header.command == kSerialGet) {
    auto it = s.records.find({kSerialGet, header.parameter});
    return Body(header.command, it != s.records.end() ? it->second : Bytes(kSerialSize, 0));
  }
  if (body.size() == kSerialSize) s.records[{kSerialGet, uint32_t(GetI32(body.data())) + 1}] = body;
  return HeaderOnly(header.command);
}

Reply CommandService::WhitelistRequest(const Header& header, const Bytes& body, CameraState& s) {
  Whitelist& list = s.whitelist;
  switch (header.command) {
    case kWhitelistAdd:
      // A malformed entry gets no entry back.
      if (body.size() != kWhitelistEntrySize) return HeaderOnly(header.command);
      return Body(header.command, list.Add(body.data()));
    case kWhitelistBatch:
      return Status(header.command, list.AddBatch(body.data(), body.size()));
    case kWhitelistDelete:
      if (body.size() == 8) list.Remove(GetI64(body.data()));
      return HeaderOnly(header.command);
    case kWhitelistClear:
      list.Clear();
      return HeaderOnly(header.command);
    case kWhitelistModify:
      if (body.size() == kWhitelistEntrySize) list.Modify(body.data());
      return HeaderOnly(header.command);
    case kWhitelistByPlate:
      return Body(header.command, list.FindByPlate(Padded(body, 16).data()));
    default:
      return Body(header.command, list.Page(Padded(body, kWhitelistQuerySize).data()));
  }
}

// Plain records: a get answers with the stored record (zeros until one was
// set), a set of the right size stores its body. An unknown command answers
// with whatever was preloaded for it, or the bare header.
Reply CommandService::Record(const Header& header, const Bytes& body, CameraState& s) {
  const RecordSpec* spec = FindRecord(header.command);
  if (!spec) {
    auto it = s.records.find({header.command, 0});
    return it != s.records.end() ? Body(header.command, it->second) : HeaderOnly(header.command);
  }
  std::pair<uint32_t, uint32_t> key{spec->key(), 0};
  if (header.command == spec->get) {
    auto it = s.records.find(key);
    return Body(header.command, it != s.records.end() ? it->second : Bytes(spec->size, 0));
  }
  // Records of size 0 are actions that take any body (or none).
  bool fits = spec->size == 0 || body.size() == spec->size;
  if (fits) s.records[key] = body;
  if (spec->answer == SetAnswer::kStatus) return Status(header.command, fits ? 0 : 1);
  return HeaderOnly(header.command);
}

}  // namespace simcam::detail
