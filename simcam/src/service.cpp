/*
 * Serves framed requests on one connection. ServeOne reads a header and body, paced on the command
 * channel, and records the message. It checks the magic, takes the fault set for the command and
 * hands the request to the subclass's Process. EncodeReply turns the Reply and the fault into a
 * Wire: a list of shared byte pieces that can be cut short or sent from any offset without copying
 * the stored blocks. Answered books the reply before SendPaced or the trickle loop writes the
 * Wire, and every wait goes through the camera's StopSignal so that stopping ends a transfer
 * early.
 */
#include "service.h"

#include <algorithm>

namespace simcam::detail {
namespace {

// Bodies above this size are not read; the connection is dropped.
constexpr uint32_t kMaxBody = 128u << 20;

// The next chunk of a paced transfer of `total` bytes, `done` of them moved:
// `pace.bytes` after a wait (none before the first) while the pace holds,
// then all the rest at once.
size_t PacedChunk(const Pace& pace, size_t done, size_t total, bool* wait) {
  // Pacing covers every chunk when for_bytes is 0, otherwise only chunks that start before
  // for_bytes. Example: bytes 1000, for_bytes 1500 and total 2500 give 1000 with no wait, then
  // 1000 after a wait, then the last 500 at once with no wait.
  const bool paced = pace.for_bytes == 0 || done < pace.for_bytes;
  *wait = paced && done > 0;
  return paced ? std::min(pace.bytes, total - done) : total - done;
}

}  // namespace

void Wire::Append(std::shared_ptr<const Bytes> bytes) {
  const size_t n = bytes->size();
  // Empty blocks are skipped so that every piece holds at least one byte.
  if (n == 0) return;
  pieces_.push_back(Piece{std::move(bytes), n});
  size_ += n;
}

void Wire::Truncate(size_t n) {
  // An n below size_ guarantees that the scan below stops inside the pieces.
  if (n >= size_) return;
  size_t kept = 0;
  size_t i = 0;
  while (kept + pieces_[i].size <= n) kept += pieces_[i++].size;
  // Shortens piece i in place and leaves the shared bytes untouched. Example: pieces 16, 100 and 4
  // with n 50 keep 16 + 34. With n 16, piece 1 gets size 0 and the resize drops it.
  pieces_[i].size = n - kept;
  pieces_.resize(pieces_[i].size > 0 ? i + 1 : i);
  size_ = n;
}

bool Wire::Send(Connection& connection, size_t from, size_t n) const {
  for (const Piece& piece : pieces_) {
    if (n == 0) break;
    // Whole pieces before `from` are skipped; only the first piece sent starts inside, and later
    // ones start at 0.
    if (from >= piece.size) {
      from -= piece.size;
      continue;
    }
    const size_t chunk = std::min(n, piece.size - from);
    if (!connection.SendAll(piece.bytes->data() + from, chunk)) return false;
    n -= chunk;
    from = 0;
  }
  // Also false when [from, from + n) runs past the end of the wire.
  return n == 0;
}

Wire EncodeReply(Reply reply, const Fault& fault, std::optional<uint32_t>* status_sent) {
  bool send_status = true;
  std::optional<size_t> truncate_to;
  // A fault that changes the body itself sees it in one piece.
  if (fault.kind == FaultKind::kZeroLength || fault.kind == FaultKind::kShortBody) {
    // Merging the stored blocks into body lets the clear or resize below act on the whole body.
    for (const auto& stored : reply.stored) reply.body.insert(reply.body.end(), stored->begin(), stored->end());
    reply.stored.clear();
  }
  // Total body bytes, stored blocks included; the header's length field is built from this.
  size_t body_size = reply.body.size();
  for (const auto& stored : reply.stored) body_size += stored->size();
  switch (fault.kind) {
    case FaultKind::kWrongCommand:
      // Without a value, the command goes out with kReplyFlag cleared.
      reply.command = fault.value ? *fault.value : (reply.command & ~kReplyFlag);
      break;
    case FaultKind::kZeroLength:
      reply.body.clear();
      body_size = 0;
      // The status goes too, so the length announced is 0.
      reply.status.reset();
      break;
    case FaultKind::kShortBody:
      // Cut to the fault's value or to half the body, and never grown; 10 bytes with no value keep
      // 5. The length field follows the cut body.
      reply.body.resize(std::min<size_t>(reply.body.size(), fault.value.value_or(uint32_t(reply.body.size() / 2))));
      body_size = reply.body.size();
      break;
    case FaultKind::kTruncatedBody:
      // Only remembered here: the cut is made on the finished wire, so the header still announces
      // the full length. Example: a 100-byte body with no value keeps the header and 50 body
      // bytes.
      truncate_to = fault.value.value_or(uint32_t(body_size / 2));
      break;
    case FaultKind::kMissingStatus:
      send_status = false;
      if (!reply.status) reply.status = 0;  // announced all the same
      break;
    case FaultKind::kStatus:
      reply.status = fault.value.value_or(1);
      break;
    default:
      break;
  }
  // Four more bytes for the status word whenever one is set, also under kMissingStatus, where the
  // word is then not sent.
  const size_t length = body_size + (reply.status ? 4 : 0);
  Bytes head(kHeaderSize);
  Header{reply.magic, reply.command, uint32_t(length), 0}.Write(head.data());
  head.insert(head.end(), reply.body.begin(), reply.body.end());
  Wire wire;
  wire.Append(std::make_shared<const Bytes>(std::move(head)));
  for (auto& stored : reply.stored) wire.Append(std::move(stored));
  *status_sent = std::nullopt;
  if (reply.status && send_status) {
    Bytes word(4);
    PutU32(word.data(), *reply.status);
    wire.Append(std::make_shared<const Bytes>(std::move(word)));
    *status_sent = reply.status;
  }
  // The cut counts from the end of the header and may fall inside the status word. A cut at or
  // past the end leaves the wire as is; any real cut reports no status as sent.
  if (truncate_to && kHeaderSize + *truncate_to < wire.size()) {
    wire.Truncate(kHeaderSize + *truncate_to);
    *status_sent = std::nullopt;
  }
  return wire;
}

void RequestService::Serve(Connection& connection) {
  Session session;
  while (ServeOne(connection, session)) {
  }
  // Closed runs once per connection, after the last request, however the loop ended.
  Closed(session);
}

bool ReadFrame(Connection& connection, uint32_t max_body, Header* header, Bytes* body, bool* whole) {
  uint8_t raw[kHeaderSize];
  if (!connection.RecvFull(raw, sizeof raw)) return false;
  *header = Header::Parse(raw);
  body->clear();
  *whole = header->length <= max_body;
  if (*whole) {
    body->resize(header->length);
    *whole = connection.RecvFull(body->data(), body->size());
  }
  if (!*whole) body->clear();
  return true;
}

bool ReadFramePaced(Connection& connection, uint32_t max_body, const Pace& pace, StopSignal& stop, Header* header,
                    Bytes* body, bool* whole) {
  // Without a pace the plain read is used.
  if (pace.bytes == 0) return ReadFrame(connection, max_body, header, body, whole);
  uint8_t raw[kHeaderSize];
  if (!connection.RecvFull(raw, sizeof raw)) return false;
  *header = Header::Parse(raw);
  body->clear();
  *whole = header->length <= max_body;
  if (*whole) {
    body->resize(header->length);
    for (size_t got = 0; *whole && got < body->size();) {
      bool wait = false;
      const size_t n = PacedChunk(pace, got, body->size(), &wait);
      // A stop raised during the wait abandons the read mid-body.
      if (wait && !stop.SleepFor(pace.interval_ms)) return false;
      *whole = connection.RecvFull(body->data() + got, n);
      got += n;
    }
  }
  if (!*whole) body->clear();
  return true;
}

bool SendPaced(Connection& connection, const Wire& wire, const Pace& pace, StopSignal& stop) {
  const size_t n = wire.size();
  if (pace.bytes == 0) return wire.Send(connection, 0, n);
  for (size_t sent = 0; sent < n;) {
    bool wait = false;
    const size_t chunk = PacedChunk(pace, sent, n, &wait);
    if (wait && !stop.SleepFor(pace.interval_ms)) return false;
    // A chunk may span several pieces; Send walks them from offset `sent`.
    if (!wire.Send(connection, sent, chunk)) return false;
    sent += chunk;
  }
  return true;
}

void RecordRequest(CameraCore& core, Channel channel, const Header& header, Bytes body, Bytes plain) {
  core.With([&](CameraState& s) {
    // Each request recorded in this state takes the next sequence number.
    s.requests.push_back(Request{s.next_seq++, channel, header.magic, header.command, header.length,
                                 header.parameter, std::move(body), std::move(plain)});
  });
}

bool RequestService::ServeOne(Connection& connection, Session& session) {
  Header header;
  Bytes body;
  bool whole = false;
  // Only the command channel reads at the camera's command pace; other channels read unpaced.
  const Pace pace =
      channel_ == Channel::kCommand ? core_.With([](const CameraState& s) { return s.command_pace; }) : Pace{};
  if (!ReadFramePaced(connection, kMaxBody, pace, core_.stop(), &header, &body, &whole)) return false;
  // Recorded before the magic and completeness checks, so refused and cut-off messages appear in
  // the record too. The plain view is asked for only when the body is whole.
  RecordRequest(core_, channel_, header, body, whole ? Plain(header, body) : Bytes{});
  // A request with another magic or a body that did not arrive ends the
  // connection without an answer.
  if (!whole || header.magic != magic_) return false;

  Fault fault = core_.TakeFault(channel_, header.command);
  // The fault's delay comes before any fault kind acts; a stop during it ends the connection.
  if (fault.delay_ms > 0 && !core_.stop().SleepFor(fault.delay_ms)) return false;
  if (fault.kind == FaultKind::kNoAnswer) {
    // Reads and drops input until the peer closes or the connection is shut down, so the client
    // waits with no reply.
    connection.DrainUntilClosed();
    return false;
  }
  if (fault.kind == FaultKind::kCloseAtOnce) return false;

  Reply reply = Process(header, body, session);
  std::optional<uint32_t> status_sent;
  Wire wire = EncodeReply(std::move(reply), fault, &status_sent);
  // Book the answer before it leaves, so that a client never sees an answer
  // the camera has not accounted for yet.
  Answered(header, status_sent, session);
  if (fault.kind == FaultKind::kTrickle) {
    // One byte per interval, 1000 ms by default. The status booked above stands even if the client
    // hangs up midway.
    const int interval_ms = int(fault.value.value_or(1000));
    for (size_t i = 0; i < wire.size(); ++i) {
      if (i > 0 && !core_.stop().SleepFor(interval_ms)) return false;
      if (!wire.Send(connection, i, 1)) return false;  // the client gave up
    }
    return !fault.close_after;
  }
  // Answers use the command pace only when that pace asks for it; close_after ends the connection
  // after a full send.
  return SendPaced(connection, wire, pace.answers ? pace : Pace{}, core_.stop()) && !fault.close_after;
}

}  // namespace simcam::detail
