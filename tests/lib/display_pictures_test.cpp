// Picture helpers and the picture functions without a connection: BMP files
// from 32-bit pixels, folder creation for a file path, writing pictures to
// files, the snapshot request and the snapshot encoding.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "DisplayTestSupport.h"
#include "JxLPRSDK.h"
#include "TestSupport.h"
#include "display/Snapshot.h"

namespace {

using jxlpr::BuildBmpFromBGRA;
using jxlpr::SnapshotRequest;

// Little-endian read. p[3] is cast before the 24-bit shift because a uint8_t promotes to int, and
// 0xEE shifted by 24 would not fit in an int.
uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// width x height pixels, each (blue, green, red, x) = (x, y, x + y, 0xEE).
std::vector<uint8_t> Pattern(int width, int height)
{
    std::vector<uint8_t> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.insert(pixels.end(), {static_cast<uint8_t>(x), static_cast<uint8_t>(y),
                                         static_cast<uint8_t>(x + y), 0xEE});
    return pixels;
}

void ExpectBmp(const uint8_t* file, size_t length, int width, int height)
{
    // Each BMP row is 3 bytes per pixel rounded up to a multiple of 4. For example, width 5 gives
    // 15 bytes, padded to 16.
    const size_t stride = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
    // 54 header bytes, then the rows. The checks read the file size at 2, the pixel offset at 10,
    // the 40-byte info header size at 14, the width at 18, the height at 22 and the bit count at
    // 28.
    ASSERT_EQ(length, 54 + stride * height);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(U32(file + 2), length);
    EXPECT_EQ(U32(file + 10), 54u);
    EXPECT_EQ(U32(file + 14), 40u);
    EXPECT_EQ(static_cast<int32_t>(U32(file + 18)), width);
    EXPECT_EQ(static_cast<int32_t>(U32(file + 22)), -height); // top-down
    EXPECT_EQ(file[28], 24);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = file + 54 + stride * y;
        for (int x = 0; x < width; ++x) {
            ASSERT_EQ(row[3 * x], x) << x << "," << y;
            ASSERT_EQ(row[3 * x + 1], y) << x << "," << y;
            ASSERT_EQ(row[3 * x + 2], static_cast<uint8_t>(x + y)) << x << "," << y;
        }
        for (size_t pad = static_cast<size_t>(width) * 3; pad < stride; ++pad)
            ASSERT_EQ(row[pad], 0) << "padding of row " << y;
    }
}

TEST(DisplayPictures, BmpRowsArePaddedToFourBytes)
{
    // Widths 1 to 4 need 3, 2, 1 and 0 padding bytes, so every padding size is covered. The 16
    // bytes of 0xCC after the file catch any overrun.
    for (int width : {1, 2, 3, 4, 5, 7}) {
        const int height = 3;
        const std::vector<uint8_t> pixels = Pattern(width, height);
        const size_t needed = jxlpr::BmpFileLength(width, height);
        std::vector<uint8_t> out(needed + 16, 0xCC);
        size_t length = 0;
        ASSERT_TRUE(BuildBmpFromBGRA(pixels.data(), width * 4, width, height, out.data(), needed, &length)) << width;
        ExpectBmp(out.data(), length, width, height);
        for (size_t i = needed; i < out.size(); ++i)
            ASSERT_EQ(out[i], 0xCC) << "written past the file, width " << width;
    }
    // Zero or negative sizes give 0. So does 65536 × 65536, whose 3-byte pixels would need about
    // 12 GiB.
    EXPECT_EQ(jxlpr::BmpFileLength(2, 2), 70u); // 54 + 2 rows of 8 bytes
    EXPECT_EQ(jxlpr::BmpFileLength(0, 2), 0u);
    EXPECT_EQ(jxlpr::BmpFileLength(2, -1), 0u);
    EXPECT_EQ(jxlpr::BmpFileLength(65536, 65536), 0u); // 12 GiB
}

TEST(DisplayPictures, BmpFromSurfaceRowsAtTheirPitch)
{
    // Rows 40 bytes apart for 8 pixels of 4 bytes; the gap is never read.
    const int width = 8, height = 4, pitch = 40;
    const std::vector<uint8_t> tight = Pattern(width, height);
    std::vector<uint8_t> surface(static_cast<size_t>(pitch) * height, 0x77);
    for (int y = 0; y < height; ++y)
        std::memcpy(surface.data() + pitch * y, tight.data() + width * 4 * y, width * 4);
    std::vector<uint8_t> out(jxlpr::BmpFileLength(width, height));
    size_t length = 0;
    ASSERT_TRUE(BuildBmpFromBGRA(surface.data(), pitch, width, height, out.data(), out.size(), &length));
    ExpectBmp(out.data(), length, width, height);
    // One byte short: nothing is written.
    std::vector<uint8_t> small(out.size() - 1, 0xCC);
    EXPECT_FALSE(BuildBmpFromBGRA(surface.data(), pitch, width, height, small.data(), small.size(), &length));
    for (uint8_t b : small)
        ASSERT_EQ(b, 0xCC);
}

TEST(DisplayPictures, BmpDateChecksTheCallersBuffer)
{
    const std::vector<uint8_t> pixels = Pattern(2, 2);
    std::vector<uint8_t> out(100, 0xCC);
    // length is both input and output: it gives the buffer size in and returns the file size, 54 +
    // 2 × 8 = 70.
    int length = 100;
    ASSERT_EQ(JxLPRClient_BMP_DATE(out.data(), &length, pixels.data(), 2, 2), 1);
    EXPECT_EQ(length, 70);
    ExpectBmp(out.data(), 70, 2, 2);
    for (size_t i = 70; i < out.size(); ++i)
        ASSERT_EQ(out[i], 0xCC);

    // Too small (69 bytes) or no size given: nothing written, the size needed
    // comes back.
    for (int given : {69, 0, -5}) {
        std::vector<uint8_t> small(80, 0xCC);
        length = given;
        EXPECT_EQ(JxLPRClient_BMP_DATE(small.data(), &length, pixels.data(), 2, 2), 0) << given;
        EXPECT_EQ(length, 70) << given;
        for (uint8_t b : small)
            ASSERT_EQ(b, 0xCC) << given;
    }

    length = 100;
    // Zero width, null buffer, null length or null pixels all return 0.
    EXPECT_EQ(JxLPRClient_BMP_DATE(out.data(), &length, pixels.data(), 0, 2), 0);
    EXPECT_EQ(JxLPRClient_BMP_DATE(nullptr, &length, pixels.data(), 2, 2), 0);
    EXPECT_EQ(JxLPRClient_BMP_DATE(out.data(), nullptr, pixels.data(), 2, 2), 0);
    EXPECT_EQ(JxLPRClient_BMP_DATE(out.data(), &length, nullptr, 2, 2), 0);
    // A size whose file would not fit an int.
    length = 100;
    // 40000 × 3 bytes per row × 40000 rows is about 4.8 × 10⁹ bytes, beyond INT_MAX, so the call
    // refuses.
    EXPECT_EQ(JxLPRClient_BMP_DATE(out.data(), &length, pixels.data(), 40000, 40000), 0);
}

bool IsDir(const std::string& path)
{
    // The error_code overload returns false for a missing path instead of throwing.
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

TEST(DisplayPictures, CreateDirectoryPathMakesTheMissingFolders)
{
    const std::string root = testsupport::MakeScratchDir("dirs");
    const char sep = root.back();
    const std::string deep = root + "a" + sep + "b" + sep + "c" + sep;
    // Every folder up to the last separator is created; the file name after it is not. A non-zero
    // result means success.
    EXPECT_NE(jxlpr::CreateDirectoryPath((deep + "picture.jpg").c_str()), 0);
    EXPECT_TRUE(IsDir(deep));
    // Existing folder: fine again.
    EXPECT_NE(jxlpr::CreateDirectoryPath((deep + "other.jpg").c_str()), 0);
    // The other separator works as well when the path holds no "/".
    if (sep == '\\') {
        EXPECT_NE(jxlpr::CreateDirectoryPath((root + "w\\x\\file.jpg").c_str()), 0);
    }

    // A file where a folder should be.
    const std::string file = root + "plain";
    // A file named "plain" now stands where the next paths need a folder, so both calls fail, one
    // and two levels deep.
    ASSERT_EQ(jxlpr::SaveDataToFile(reinterpret_cast<const uint8_t*>("x"), 1, file.c_str()), 1);
    EXPECT_EQ(jxlpr::CreateDirectoryPath((file + sep + "picture.jpg").c_str()), 0);
    EXPECT_EQ(jxlpr::CreateDirectoryPath((file + sep + "d" + sep + "picture.jpg").c_str()), 0);

    EXPECT_EQ(jxlpr::CreateDirectoryPath(nullptr), 0);
    // A path with no separator has no folder part and returns 0.
    EXPECT_EQ(jxlpr::CreateDirectoryPath("no-separator.jpg"), 0);
}

TEST(DisplayPictures, ImageSaveWritesTheEncodedBytes)
{
    const std::string dir = testsupport::MakeScratchDir("save");
    unsigned char jpeg[] = {0xFF, 0xD8, 1, 2, 3, 0xFF, 0xD9};
    unsigned char bmp[] = {'B', 'M', 9, 9};
    LPR_IMAGE scene{};
    scene.encodedLength = sizeof jpeg;
    scene.encodedData = jpeg;
    scene.pixels = bmp; // not used while encoded data exists
    // When encoded data exists, its bytes are written as they are. The quality and the last
    // argument do not change the file.
    ASSERT_EQ(JxLPRClient_ImageSaveToJpegEx(&scene, (dir + "scene.jpg").c_str(), 85, 4), 1);
    EXPECT_EQ(testsupport::ReadFile(dir + "scene.jpg"), std::string(reinterpret_cast<char*>(jpeg), sizeof jpeg));

    LPR_IMAGE plateBmp{};
    plateBmp.encodedLength = sizeof bmp;
    plateBmp.pixels = bmp;
    // Without encoded data, encodedLength bytes are taken from pixels.
    ASSERT_EQ(JxLPRClient_ImageSaveToJpegEx(&plateBmp, (dir + "plate.bmp").c_str(), 0, 0), 1);
    EXPECT_EQ(testsupport::ReadFile(dir + "plate.bmp"), std::string(reinterpret_cast<char*>(bmp), sizeof bmp));

    LPR_IMAGE crop{};
    // An all-zero image still succeeds and produces an empty file.
    ASSERT_EQ(JxLPRClient_ImageSaveToJpegEx(&crop, (dir + "crop.jpg").c_str(), 0, 0), 1);
    EXPECT_EQ(testsupport::FileSize(dir + "crop.jpg"), 0);

    LPR_IMAGE broken{};
    broken.encodedLength = -1;
    broken.encodedData = jpeg;
    // A negative length, or a length with no data, returns 0. So do a null image and a null path.
    EXPECT_EQ(JxLPRClient_ImageSaveToJpegEx(&broken, (dir + "broken.jpg").c_str(), 0, 0), 0);
    broken.encodedLength = 10;
    broken.encodedData = nullptr;
    EXPECT_EQ(JxLPRClient_ImageSaveToJpegEx(&broken, (dir + "broken.jpg").c_str(), 0, 0), 0);
    EXPECT_EQ(JxLPRClient_ImageSaveToJpegEx(nullptr, (dir + "x.jpg").c_str(), 0, 0), 0);
    EXPECT_EQ(JxLPRClient_ImageSaveToJpegEx(&scene, nullptr, 0, 0), 0);
    // A folder that does not exist is not made here.
    const char sep = dir.back();
    EXPECT_EQ(JxLPRClient_ImageSaveToJpegEx(&scene, (dir + "missing" + sep + "x.jpg").c_str(), 0, 0), 0);
}

TEST(DisplayPictures, SnapshotRequestOneAtATime)
{
    const std::string dir = testsupport::MakeScratchDir("request");
    const char sep = dir.back();
    SnapshotRequest request;
    std::string path;
    int quality = 0;
    EXPECT_FALSE(request.Take(&path, &quality));

    // Accepting a request creates its folder ("new") straight away.
    EXPECT_EQ(request.Request((dir + "new" + sep + "a.jpg").c_str(), 70), SnapshotRequest::Result::Accepted);
    EXPECT_TRUE(IsDir(dir + "new"));
    // While a request is pending, a new one is answered Pending and does not replace it. Take then
    // returns the first path and quality.
    EXPECT_EQ(request.Request((dir + "b.jpg").c_str(), 60), SnapshotRequest::Result::Pending);
    ASSERT_TRUE(request.Take(&path, &quality));
    EXPECT_EQ(path, dir + "new" + sep + "a.jpg");
    EXPECT_EQ(quality, 70);
    EXPECT_FALSE(request.IsPending());
    EXPECT_EQ(request.Request((dir + "b.jpg").c_str(), 60), SnapshotRequest::Result::Accepted);

    SnapshotRequest other;
    EXPECT_EQ(other.Request(nullptr, 1), SnapshotRequest::Result::BadPath);
    EXPECT_EQ(other.Request("", 1), SnapshotRequest::Result::BadPath);
    // 255 characters are kept whole; 256 would not fit the field and are refused.
    std::string longPath = dir;
    // kMaxPath is 255 here: a 255-character path is accepted whole, and one more character is
    // BadPath.
    longPath.append(SnapshotRequest::kMaxPath - dir.size(), 'p');
    ASSERT_EQ(longPath.size(), 255u);
    EXPECT_EQ(other.Request((longPath + "q").c_str(), 1), SnapshotRequest::Result::BadPath);
    EXPECT_EQ(other.Request(longPath.c_str(), 1), SnapshotRequest::Result::Accepted);
    ASSERT_TRUE(other.Take(&path, &quality));
    EXPECT_EQ(path, longPath);
    EXPECT_EQ(other.Request((dir + "plain" + sep + "x.jpg").c_str(), 1), SnapshotRequest::Result::Accepted);
    ASSERT_TRUE(other.Take(&path, &quality));
    // The folder is a file now: refused, nothing pending.
    ASSERT_EQ(jxlpr::SaveDataToFile(reinterpret_cast<const uint8_t*>("x"), 1, (dir + "file").c_str()), 1);
    // Folder creation fails on the file, so the request is NoFolder and nothing is left pending.
    EXPECT_EQ(other.Request((dir + "file" + sep + "x.jpg").c_str(), 1), SnapshotRequest::Result::NoFolder);
    EXPECT_FALSE(other.IsPending());
}

TEST(DisplayPictures, SnapshotRequestsNeverSwapPaths)
{
    // Requests i carry the path ".../<i>.jpg" and the quality i. Whatever the
    // interleaving of requests and takes, each taken pair belongs together.
    const std::string dir = testsupport::MakeScratchDir("pairs");
    SnapshotRequest request;
    std::atomic<bool> done{false};
    std::atomic<int> accepted{0};
    std::thread requester([&] {
        for (int i = 1; i <= 3000; ++i) {
            const std::string path = dir + std::to_string(i) + ".jpg";
            // The requester retries each i until it is accepted, so every path is handed over
            // exactly once and in order.
            while (request.Request(path.c_str(), i) != SnapshotRequest::Result::Accepted)
                std::this_thread::yield();
            ++accepted;
        }
        done = true;
    });
    int taken = 0;
    int mismatches = 0;
    int last = 0;
    bool ordered = true;
    // done is set only after the last accept, so checking IsPending as well ensures the final
    // request is still taken.
    while (!done.load() || request.IsPending()) {
        std::string path;
        int quality = 0;
        if (!request.Take(&path, &quality)) {
            std::this_thread::yield();
            continue;
        }
        ++taken;
        if (path != dir + std::to_string(quality) + ".jpg")
            ++mismatches;
        // Qualities must come out as 1, 2, 3 and so on, since a Pending answer never overwrites
        // the waiting request.
        ordered = ordered && quality == last + 1;
        last = quality;
    }
    requester.join();
    EXPECT_EQ(mismatches, 0);
    EXPECT_TRUE(ordered);
    EXPECT_EQ(taken, accepted.load());
    EXPECT_EQ(taken, 3000);
}

// A flat picture of the given size in planar 4:2:0 with odd strides.
struct Planes {
    int width, height, yStride, uvStride;
    std::vector<uint8_t> y, u, v;
    // Strides are wider than the rows, and the chroma planes are half size rounded up. The encoder
    // must honour the strides, not assume tight rows.
    Planes(int w, int h) : width(w), height(h), yStride(w + 7), uvStride((w + 1) / 2 + 5),
        y(static_cast<size_t>(yStride) * h, 120), u(static_cast<size_t>(uvStride) * ((h + 1) / 2), 90),
        v(static_cast<size_t>(uvStride) * ((h + 1) / 2), 160) {}
    jxlpr::YUVPicture Picture() const
    {
        return jxlpr::YUVPicture{y.data(), u.data(), v.data(), yStride, uvStride, width, height};
    }
};

std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

TEST(DisplayPictures, SnapshotsDecodeBackToTheirSize)
{
    const Planes planes(320, 240);
    std::vector<uint8_t> small, large, lowQuality;
    ASSERT_TRUE(jxlpr::EncodeSnapshot(planes.Picture(), false, 85, &small));
    const displaytest::PictureSize smallSize = displaytest::DecodedJpegSize(Bytes(small));
    EXPECT_EQ(smallSize.width, 320);
    EXPECT_EQ(smallSize.height, 240);

    // Large pictures: 2360 x 1320 at quality 100 whatever was asked for.
    ASSERT_TRUE(jxlpr::EncodeSnapshot(planes.Picture(), true, 10, &large));
    const displaytest::PictureSize largeSize = displaytest::DecodedJpegSize(Bytes(large));
    EXPECT_EQ(largeSize.width, 2360);
    EXPECT_EQ(largeSize.height, 1320);
    std::vector<uint8_t> largeBest;
    ASSERT_TRUE(jxlpr::EncodeSnapshot(planes.Picture(), true, 100, &largeBest));
    EXPECT_EQ(large, largeBest);

    ASSERT_TRUE(jxlpr::EncodeSnapshot(planes.Picture(), false, 5, &lowQuality));
    // For normal pictures the quality is used, so 5 and 85 give different files.
    EXPECT_NE(lowQuality, small);

    std::vector<uint8_t> none;
    // An empty picture with null planes and zero size fails.
    EXPECT_FALSE(jxlpr::EncodeSnapshot(jxlpr::YUVPicture{}, false, 85, &none));
}

} // namespace
