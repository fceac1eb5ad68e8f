// The live page's rules without windows: row texts of a result, archive
// folder and file names (hostile plate texts among them), the snapshot
// file, the stream switch, model-dependent controls, the result views'
// picture buffers and the address change's gateway proposal.
#include "live/LiveRules.h"

#include <gtest/gtest.h>

#include <cstring>

#include "TextHelpers.h"

namespace {

// Zeroes the record first, so every field a case does not set reads as 0. Every time text and
// archive name expected below comes from the fixed time set at the end.
LPR_PLATE_RESULT Result(int type, const std::wstring& plate, int color, int left, int right, int valid = 1,
                        int fake = 0) {
  LPR_PLATE_RESULT r;
  memset(&r, 0, sizeof(r));
  r.resultType = type;
  // The plate goes into the record's fixed ANSI buffer. The bound is that buffer's own size, so
  // long plates are cut rather than overrunning it.
  WideToAnsi(r.plate, sizeof(r.plate), plate);
  r.plateColor = color;
  r.left = left;
  r.right = right;
  r.plateValid = valid;
  // fakePlate is a byte in the record, hence the narrowing cast; any nonzero value marks the plate
  // as fake.
  r.fakePlate = static_cast<uint8_t>(fake);
  r.year = 2026;
  r.month = 3;
  r.day = 7;
  r.hour = 9;
  r.minute = 5;
  r.second = 1;
  return r;
}

// Each case is one result and every text the list row should show for it. The label is six spaces
// and the plate when the plate is shown, and empty otherwise.
TEST(LiveRowTexts, ResultsGiveTheListTexts) {
  struct Case {
    const char* name;
    LPR_PLATE_RESULT result;
    const wchar_t* plate;
    const wchar_t* color;
    const wchar_t* width;
    const wchar_t* type;
    const wchar_t* label;
    bool shown;
  };
  // Width is right minus left, e.g. 240 - 100 = 140. A right edge of 0 or past the picture gives
  // 1920 minus left (1920 - 1000 = 920, 1920 - 1800 = 120). Colours and types outside the tables,
  // negative ones included, give the unknown text. Type 2 hides its plate text even when one is
  // present.
  const Case cases[] = {
      {"virtual loop", Result(1, L"京A12345", 1, 100, 240), L"京A12345", L"蓝色", L"140", L"虚拟线圈",
       L"      京A12345", true},
      {"right edge 0 counts as 1919", Result(3, L"沪B7", 2, 1000, 0), L"沪B7", L"黄色", L"920", L"外部IO_0触发",
       L"      沪B7", true},
      {"right edge past the picture", Result(5, L"粤C1", 5, 1800, 4000), L"粤C1", L"绿色", L"120", L"外部IO_1触发",
       L"      粤C1", true},
      {"not valid: unknown text, colour and width stay", Result(7, L"苏D9", 3, 10, 20, 0), L"_未知_", L"白色",
       L"10", L"手动触发", L"      苏D9", false},
      {"fake plate", Result(1, L"浙E5", 4, 0, 100, 1, 1), L"假：浙E5", L"黑色", L"100", L"虚拟线圈", L"      浙E5",
       true},
      {"input 0 without plate", Result(2, L"ignored", 1, 1, 2), L"_未知_", L"未知", L"0", L"外部IO_0触发", L"",
       false},
      {"manual snapshot", Result(8, L"", 0, 0, 0), L"_未知_", L"未知", L"0", L"手动抓图", L"", false},
      {"fake-plate trigger", Result(9, L"", 0, 0, 0), L"_未知_", L"未知", L"0", L"_伪牌触发_", L"", false},
      {"colour outside the table", Result(1, L"A1", 6, 0, 10), L"A1", L"未知", L"10", L"虚拟线圈", L"      A1", true},
      {"negative colour", Result(1, L"A1", -1, 0, 10), L"A1", L"未知", L"10", L"虚拟线圈", L"      A1", true},
      {"type outside the table", Result(10, L"", 0, 0, 0), L"_未知_", L"未知", L"0", L"未知", L"", false},
      {"negative type", Result(-3, L"", 0, 0, 0), L"_未知_", L"未知", L"0", L"未知", L"", false},
  };
  for (const Case& c : cases) {
    // Names the failing case in the gtest output, since all cases share one loop.
    SCOPED_TRACE(c.name);
    const LiveRowTexts t = BuildRowTexts(c.result);
    // All cases share the helper's fixed time, so one expected time text serves them all.
    EXPECT_EQ(t.time, L"2026-03-07 09:05:01");
    EXPECT_EQ(t.plate, c.plate);
    EXPECT_EQ(t.color, c.color);
    EXPECT_EQ(t.width, c.width);
    EXPECT_EQ(t.type, c.type);
    EXPECT_EQ(t.label, c.label);
    EXPECT_EQ(t.plateShown, c.shown);
  }
}

TEST(LiveRowTexts, RowRecordKeepsThePlateOrTheUnknownText) {
  // plateAnsi follows the same rule as the shown plate: the plate for type 1, the unknown text for
  // type 2.
  EXPECT_EQ(AnsiToWideString(BuildRowTexts(Result(1, L"京A12345", 1, 0, 1)).plateAnsi), L"京A12345");
  EXPECT_EQ(AnsiToWideString(BuildRowTexts(Result(2, L"京A12345", 1, 0, 1)).plateAnsi), L"_未知_");
}

// Extreme year, month and day make the formatted time longer than its buffer. Only what fits is
// kept: 23 characters and the terminator fill the 24-byte timeText. The wide text is built from
// that cut text.
TEST(LiveRowTexts, HostileTimeIsCutToItsField) {
  LPR_PLATE_RESULT r = Result(1, L"A", 1, 0, 1);
  r.year = INT32_MIN;
  r.month = INT32_MIN;
  r.day = INT32_MAX;
  const LiveRowTexts t = BuildRowTexts(r);
  EXPECT_EQ(std::string(t.timeText), "-2147483648--2147483648");  // cut to the 24-byte field
  EXPECT_EQ(t.time, L"-2147483648--2147483648");
}

TEST(LiveRowTexts, ClickedLabelDependsOnTheListFont) {
  // The list font decides the padding: seven spaces when the flag is true, four when false.
  EXPECT_EQ(ClickedPlateLabel(L"京A1", true), L"       京A1");
  EXPECT_EQ(ClickedPlateLabel(L"京A1", false), L"    京A1");
  // A 40-character plate keeps only 31 characters after the four spaces, so the size is 35.
  EXPECT_EQ(ClickedPlateLabel(std::wstring(40, L'X'), false).size(), 4u + 31u);
}

// The folder is root, camera address, date and trigger type's folder, joined with backslashes. The
// file name is joined to the folder with '/'. It carries date, time and plate, and ends in '_'
// when the plate is empty.
TEST(LiveArchive, FolderAndFileNames) {
  struct Case {
    const char* name;
    LPR_PLATE_RESULT result;
    const wchar_t* folder;
    const wchar_t* file;
  };
  // Hostile plates lose separators, dots, colons and reserved characters. For example "..\\..\\x"
  // leaves "x" and "C:a/b:c" leaves "Cabc". A fake plate moves the file to the fake-plate trigger
  // folder and adds a suffix. Type 77 falls back to the unknown folder.
  const Case cases[] = {
      {"plate", Result(1, L"京A12345", 1, 0, 1), L"C:\\Pics\\10.0.0.9\\20260307\\虚拟线圈",
       L"C:\\Pics\\10.0.0.9\\20260307\\虚拟线圈/20260307_090501_京A12345.jpg"},
      {"fake plate", Result(1, L"京A12345", 1, 0, 1, 1, 1), L"C:\\Pics\\10.0.0.9\\20260307\\_伪牌触发_",
       L"C:\\Pics\\10.0.0.9\\20260307\\_伪牌触发_/20260307_090501_京A12345_假.jpg"},
      {"type 2, no plate text", Result(2, L"", 0, 0, 0), L"C:\\Pics\\10.0.0.9\\20260307\\外部IO_0触发",
       L"C:\\Pics\\10.0.0.9\\20260307\\外部IO_0触发/20260307_090501_.jpg"},
      {"type outside the table", Result(77, L"", 0, 0, 0), L"C:\\Pics\\10.0.0.9\\20260307\\未知",
       L"C:\\Pics\\10.0.0.9\\20260307\\未知/20260307_090501_.jpg"},
      {"parent folder and separators", Result(1, L"..\\..\\x", 1, 0, 1), L"C:\\Pics\\10.0.0.9\\20260307\\虚拟线圈",
       L"C:\\Pics\\10.0.0.9\\20260307\\虚拟线圈/20260307_090501_x.jpg"},
      {"drive and stream", Result(1, L"C:a/b:c", 1, 0, 1), L"C:\\Pics\\10.0.0.9\\20260307\\虚拟线圈",
       L"C:\\Pics\\10.0.0.9\\20260307\\虚拟线圈/20260307_090501_Cabc.jpg"},
      {"reserved characters", Result(1, L"<A>|\"?*\t", 1, 0, 1), L"C:\\Pics\\10.0.0.9\\20260307\\虚拟线圈",
       L"C:\\Pics\\10.0.0.9\\20260307\\虚拟线圈/20260307_090501_A.jpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The folder is built first and passed in, the same order the page uses to create the folder
    // before naming the file.
    const std::wstring folder = ArchiveFolder(L"C:\\Pics", L"10.0.0.9", c.result);
    EXPECT_EQ(folder, c.folder);
    EXPECT_EQ(ArchiveFileName(folder, c.result), c.file);
  }
}

TEST(LiveArchive, HostileDatesStayInsideTheirComponent) {
  LPR_PLATE_RESULT r = Result(1, L"A", 1, 0, 1);
  r.year = -1;
  r.month = INT32_MIN;
  const std::wstring folder = ArchiveFolder(L"C:\\P", L"1.2.3.4", r);
  // The date component is year, month and day written one after another. Here that is "-1", then
  // "-2147483648", then "07", which makes "-1-214748364807" with no separator of its own.
  EXPECT_EQ(folder, L"C:\\P\\1.2.3.4\\-1-214748364807\\虚拟线圈");
  const std::wstring file = ArchiveFileName(folder, r);
  EXPECT_EQ(file.substr(0, folder.size() + 1), folder + L"/");
  // No backslash after the folder means the hostile numbers did not split the file name into extra
  // path parts.
  EXPECT_EQ(file.find(L'\\', folder.size()), std::wstring::npos);
}

// Milliseconds are written unpadded: 7 gives "_7" and 123 gives "_123". Unlike archive files,
// snapshot files are joined to their folder with a backslash.
TEST(LiveArchive, SnapshotFileCarriesPlainMilliseconds) {
  const LocalTime t{2026, 12, 1, 23, 4, 5, 7};
  const std::wstring folder = SnapshotFolder(L"D:\\Save", L"127.0.0.2", t);
  EXPECT_EQ(folder, L"D:\\Save\\127.0.0.2\\20261201\\手动抓图");
  EXPECT_EQ(SnapshotFileName(folder, t), L"D:\\Save\\127.0.0.2\\20261201\\手动抓图\\20261201_230405_7.jpg");
  const LocalTime t2{2026, 1, 2, 3, 4, 5, 123};
  EXPECT_EQ(SnapshotFileName(L"F", t2), L"F\\20260102_030405_123.jpg");
}

TEST(LiveCommands, StreamSwitchChoice) {
  struct Case {
    bool present;
    const wchar_t* value;
    bool write;
    const wchar_t* stored;
    const wchar_t* label;
    int port;
  };
  // Anything stored other than exactly "D1" switches to "D1" on port 8556. That includes
  // lower-case "d1", which behaves like "300W". A stored "D1" switches to "300W" on 8557. An
  // absent value writes nothing and keeps 8557.
  const Case cases[] = {
      {false, L"", false, L"", L"", 8557},
      {true, L"D1", true, L"300W", L"高清", 8557},
      {true, L"300W", true, L"D1", L"标清", 8556},
      {true, L"d1", true, L"D1", L"标清", 8556},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.present << " " << c.value);
    const StreamSwitch s = ChooseStreamSwitch(c.present, c.value);
    EXPECT_EQ(s.write, c.write);
    EXPECT_EQ(s.stored, c.stored);
    EXPECT_EQ(s.label, c.label);
    EXPECT_EQ(s.port, c.port);
  }
}

TEST(LiveCommands, DescriptionLimitAndDeviceMessages) {
  // Fifteen characters are accepted and sixteen are refused. The limit counts characters, whatever
  // they are.
  EXPECT_FALSE(DescriptionTooLong(std::wstring(15, L'描')));
  EXPECT_TRUE(DescriptionTooLong(std::wstring(16, L'a')));
  EXPECT_EQ(ActionForDeviceMessage(0), DeviceMessageAction::Connected);
  for (int code : {1, 2, 3}) EXPECT_EQ(ActionForDeviceMessage(code), DeviceMessageAction::ConnectionLost);
  EXPECT_EQ(ActionForDeviceMessage(4), DeviceMessageAction::ConnectFailed);
  // Codes 1 to 3 all mean a lost connection. Every code outside 0 to 4, negative ones included,
  // closes.
  for (int code : {5, -1, 100}) EXPECT_EQ(ActionForDeviceMessage(code), DeviceMessageAction::Close);
}

TEST(LiveCommands, ModelControls) {
  struct Case {
    int version;
    const char* model;
    bool fleet;
    bool motor;
  };
  // Fleet and description depend on version and model together. The D and A models need 112,
  // R9040MD needs 130, and other models need 210. The motor lens depends on the model alone; here
  // only the D models have it.
  const Case cases[] = {
      {-1, "R9040", true, false},   {111, "R9040D", false, true}, {112, "R9040D", true, true},
      {112, "R9060D", true, true},  {112, "R9040A", true, false}, {111, "R9040A", false, false},
      {129, "R9040MD", false, true}, {130, "R9040MD", true, true}, {210, "R9040MD", true, true},
      {209, "OTHER", false, false}, {210, "OTHER", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.model << " " << c.version);
    EXPECT_EQ(HasFleetAndDescription(c.version, c.model), c.fleet);
    EXPECT_EQ(HasMotorLens(c.model), c.motor);
  }
}

TEST(LivePictures, CopyPadsRowsAndReusesTheBuffer) {
  // 101 pixels: 303 bytes a row, stored in 304; the source has 320-byte rows.
  const int w = 101, h = 3, stride = 320;
  std::vector<uint8_t> src(static_cast<size_t>(stride) * h);
  // The pattern i * 7 + 1 differs from row to row, so a row copied to the wrong place fails the
  // memcmp.
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 7 + 1);
  PictureBuffer buf;
  ASSERT_TRUE(CopyIntoPictureBuffer(buf, src.data(), w, h, stride));
  // A 24-bit row of 101 pixels is 303 bytes, rounded up to the next multiple of 4 (304). 100
  // pixels give 300, which is already aligned.
  EXPECT_EQ(PictureBuffer::PaddedStride(w), 304u);
  EXPECT_EQ(PictureBuffer::PaddedStride(100), 300u);
  ASSERT_EQ(buf.pixels.size(), 304u * h);
  for (int y = 0; y < h; ++y)
    EXPECT_EQ(memcmp(&buf.pixels[304u * y], &src[static_cast<size_t>(stride) * y], 303), 0) << "row " << y;
  const uint8_t* storage = buf.pixels.data();
  ASSERT_TRUE(CopyIntoPictureBuffer(buf, src.data(), w, h, stride));
  // A copy of the same size keeps the vector's storage, so the pointer is unchanged.
  EXPECT_EQ(buf.pixels.data(), storage);  // same size: reused
  ASSERT_TRUE(CopyIntoPictureBuffer(buf, src.data(), 100, 2, stride));
  EXPECT_EQ(buf.width, 100);
  // 100 pixels give a 300-byte stride, and 300 × 2 rows = 600 bytes.
  EXPECT_EQ(buf.pixels.size(), 600u);
  // Nothing changes for pictures that cannot be copied.
  EXPECT_FALSE(CopyIntoPictureBuffer(buf, src.data(), 101, 2, 300));  // stride below the row
  EXPECT_FALSE(CopyIntoPictureBuffer(buf, nullptr, 10, 2, 30));
  EXPECT_FALSE(CopyIntoPictureBuffer(buf, src.data(), 0, 2, 30));
  // The refused copies left the buffer from the last good copy (100 × 2) untouched.
  EXPECT_EQ(buf.width, 100);
  EXPECT_EQ(buf.height, 2);
}

// A delivered picture of 24-bit rows `stride` bytes apart.
LPR_IMAGE RowsImage(int width, int height, int stride, const uint8_t* pixels) {
  LPR_IMAGE img;
  memset(&img, 0, sizeof(img));
  img.width = width;
  img.height = height;
  img.stride = stride;
  // The record holds a non-const pointer. The tests only read through it.
  img.pixels = const_cast<uint8_t*>(pixels);
  return img;
}

TEST(LivePictures, RowPictureKeepsOnlyWhatFitsItsArea) {
  // 100 pixels at a 300-byte stride over 10 rows make 3000 bytes, which fits kRowPlateBytes.
  std::vector<uint8_t> px(300 * 10, 0x5A);
  LPR_IMAGE img = RowsImage(100, 10, 300, px.data());
  RowPicture pic;
  ASSERT_TRUE(CopyRowPicture(pic, &img, kRowPlateBytes));
  EXPECT_TRUE(pic.Has());
  EXPECT_EQ(pic.pixels, px);
  // A limit of 2999 is one byte short, so the copy is refused and the earlier picture is cleared
  // too, not kept.
  EXPECT_FALSE(CopyRowPicture(pic, &img, 2999));
  EXPECT_FALSE(pic.Has());
  img.height = -1;
  // A negative height is refused before any size is computed.
  EXPECT_FALSE(CopyRowPicture(pic, &img, kRowPlateBytes));
  EXPECT_FALSE(CopyRowPicture(pic, nullptr, kRowPlateBytes));
}

// A removed row's scene memory serves the next result: the copy lands in the
// same memory and holds the new picture whole.
TEST(LivePictures, SceneMemoryOfRemovedRowsIsReused) {
  std::vector<uint8_t> first(300 * 10, 0x11), second(300 * 10, 0x22);
  LPR_IMAGE img = RowsImage(100, 10, 300, first.data());
  // The argument 2 is the most buffers the recycler holds.
  PictureRecycler recycler(2);
  RowPicture row;
  row.pixels = recycler.Take();
  // Take on an empty recycler yields a vector with no memory at all.
  EXPECT_EQ(row.pixels.capacity(), 0u) << "nothing handed back yet";
  ASSERT_TRUE(CopyRowPicture(row, &img, kRowSceneBytes));
  const uint8_t* memory = row.pixels.data();
  recycler.Give(std::move(row.pixels));

  RowPicture next;
  next.pixels = recycler.Take();
  // A handed-back buffer comes out empty but keeps its memory. That is why the next copy lands at
  // the same address.
  EXPECT_TRUE(next.pixels.empty());
  img.pixels = second.data();
  ASSERT_TRUE(CopyRowPicture(next, &img, kRowSceneBytes));
  EXPECT_EQ(next.pixels.data(), memory);
  EXPECT_EQ(next.pixels, second);
  EXPECT_EQ(next.width, 100);

  // A larger picture grows the reused memory; a refused one leaves no picture.
  recycler.Give(std::move(next.pixels));
  std::vector<uint8_t> larger(300 * 20, 0x33);
  img.height = 20;
  img.pixels = larger.data();
  RowPicture grown;
  grown.pixels = recycler.Take();
  ASSERT_TRUE(CopyRowPicture(grown, &img, kRowSceneBytes));
  EXPECT_EQ(grown.pixels, larger);
  // A limit of 100 bytes refuses the 6000-byte picture and leaves the vector empty.
  EXPECT_FALSE(CopyRowPicture(grown, &img, 100));
  EXPECT_FALSE(grown.Has());
  EXPECT_TRUE(grown.pixels.empty());

  // At most `capacity` buffers are kept; empty ones are not kept at all.
  for (int i = 0; i < 4; ++i) recycler.Give(std::vector<uint8_t>(64));
  // An empty vector has no memory worth keeping, so it is dropped.
  recycler.Give(std::vector<uint8_t>());
  int kept = 0;
  while (recycler.Take().capacity() > 0) ++kept;
  EXPECT_EQ(kept, 2);
}

TEST(AddressChange, GatewayProposalAndUnchangedTest) {
  // The proposal keeps the first three octets and puts 1 last. Too few octets or one above 255
  // gives an empty text.
  EXPECT_EQ(ProposedGateway(L"192.168.1.50"), L"192.168.1.1");
  EXPECT_EQ(ProposedGateway(L"10.0.7.255"), L"10.0.7.1");
  EXPECT_EQ(ProposedGateway(L"10.0.7"), L"");
  EXPECT_EQ(ProposedGateway(L"300.1.1.1"), L"");
  // Against the gateway the dialog opened with (the camera's x.y.z.254).
  struct Case {
    const wchar_t* newAddress;
    const wchar_t* gateway;
    bool unchanged;
  };
  const Case cases[] = {
      {L"192.168.1.50", L"192.168.1.254", true},
      {L"192.168.1.51", L"192.168.1.254", false},
      {L"192.168.1.50", L"192.168.1.1", false},  // only the gateway changed
      {L"192.168.2.50", L"192.168.1.254", false},
      {L"", L"192.168.1.254", false},
      {L"192.168.1.50", L"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.newAddress << " " << c.gateway);
    // Unchanged needs both the address and the gateway to equal the values the dialog opened with.
    // An empty new value always counts as changed.
    EXPECT_EQ(AddressUnchanged(L"192.168.1.50", c.newAddress, L"192.168.1.254", c.gateway), c.unchanged);
  }
}

}  // namespace
