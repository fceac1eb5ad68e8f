// The pictures of pushed plate results: which callbacks a result reaches with
// which pictures, the plate crop and its BMP file, pictures in every JPEG
// sampling, the checks that drop broken pictures, and the re-encode.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "JxLPRSDK.h"
#include "push_test_support.h"
#include "session/PlatePictures.h"
#include "session/PushFraming.h"

namespace {

using jxlpr::PlateOutcome;
using jxlpr::PlatePictures;
using jxlpr::PlateTarget;
using pushtest::Bytes;
using pushtest::Layout;

// A copy of one LPR_IMAGE and of what it points to.
struct ImageCopy {
    bool present = false;
    LPR_IMAGE image{};
    Bytes pixels;  // stride x height bytes (the file for the BMP)
    Bytes encoded; // encodedLength bytes
};

ImageCopy Copy(const LPR_IMAGE* image, bool bmp)
{
    ImageCopy c;
    if (!image)
        return c;
    c.present = true;
    c.image = *image;
    if (image->pixels) {
        const size_t n = bmp ? static_cast<size_t>(image->encodedLength)
                             : static_cast<size_t>(image->stride) * static_cast<size_t>(image->height);
        c.pixels.assign(image->pixels, image->pixels + n);
    }
    if (image->encodedData)
        c.encoded.assign(image->encodedData, image->encodedData + image->encodedLength);
    return c;
}

struct Capture {
    int plateCalls = 0;
    int drawCalls = 0;
    LPR_HANDLE handle = 0;
    void* user = nullptr;
    LPR_PLATE_RESULT record{};
    ImageCopy scene, plate, bmp;
    void* drawUser = nullptr;
    LPR_IMAGE drawScene{};
    bool drawSceneSame = false; // the drawing callback got the same scene as the plate callback
};

void JXLPR_CALL OnPlate(LPR_HANDLE handle, void* user, const LPR_PLATE_RESULT* result, const LPR_IMAGE* scene,
                        const LPR_IMAGE* plate, const LPR_IMAGE* bmp)
{
    Capture* c = static_cast<Capture*>(user);
    ++c->plateCalls;
    c->handle = handle;
    c->user = user;
    c->record = *result;
    c->scene = Copy(scene, false);
    c->plate = Copy(plate, false);
    c->bmp = Copy(bmp, true);
}

void JXLPR_CALL OnDraw(void* user, const LPR_IMAGE* scene)
{
    Capture* c = static_cast<Capture*>(user);
    ++c->drawCalls;
    c->drawUser = user;
    if (scene) {
        c->drawScene = *scene;
        c->drawSceneSame = c->scene.present && scene->pixels && c->scene.image.width == scene->width &&
                           std::memcmp(scene->pixels, c->scene.pixels.data(), c->scene.pixels.size()) == 0;
    }
}

PlateTarget TargetFor(Capture* capture, int imgPixel = 0)
{
    PlateTarget t;
    t.handle = 4321;
    t.user = capture;
    t.plateInfo = OnPlate;
    t.drawLoops = OnDraw;
    t.imgPixel = imgPixel;
    t.address = "127.0.0.9";
    return t;
}

class PlatePicturesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_scene1080 = new Bytes(pushtest::CellsJpeg(1920, 1080, Layout::S420, 7));
    }
    static void TearDownTestSuite()
    {
        delete s_scene1080;
        s_scene1080 = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(m_pictures.Open()); }

    PlateOutcome Handle(const pushtest::PlateBody& body, Capture* capture, int version = -1, int imgPixel = 0)
    {
        const Bytes bytes = pushtest::MakePlateBody(body);
        return m_pictures.Handle(bytes.data(), static_cast<uint32_t>(bytes.size()), version,
                                 TargetFor(capture, imgPixel));
    }

    static Bytes* s_scene1080;
    PlatePictures m_pictures;
};

Bytes* PlatePicturesTest::s_scene1080 = nullptr;

TEST_F(PlatePicturesTest, ResultTypeAndBoxDecideTheCropAndItsBmp)
{
    struct Row {
        int32_t type;
        int32_t box[4];
        bool crop;
        int width, height, stride;
        uint32_t bmpLength;
    };
    const Row rows[] = {
        {1, {100, 200, 300, 260}, true, 200, 60, 600, 36054},         // the plain case
        {3, {100, 200, 0, 260}, false, 0, 0, 0, 0},                   // a zero box value: no cut
        {5, {100, 200, 5000, 260}, true, 1820, 60, 5460, 327654},     // right clamped to the last column
        {7, {1900, 1060, 4000, 4000}, true, 20, 20, 60, 1254},        // right and bottom clamped
        {1, {-50, -20, 100, 40}, true, 100, 40, 300, 12054},          // left and top clamped to 0
        {1, {100, 200, -1, 260}, true, 1820, 60, 5460, 327654},       // a negative right counts as beyond
        {3, {3000, 2000, 3100, 2100}, false, 0, 0, 0, 0},             // entirely outside
        {5, {300, 200, 100, 260}, false, 0, 0, 0, 0},                 // right before left
        {7, {1, 1, 1920, 1080}, false, 0, 0, 0, 0},                   // BMP larger than its buffer
        {1, {101, 201, 104, 203}, true, 3, 2, 12, 78},                // odd width: padded rows
        {0, {100, 200, 300, 260}, false, 0, 0, 0, 0},                 // types without a plate
        {2, {100, 200, 300, 260}, false, 0, 0, 0, 0},
        {4, {100, 200, 300, 260}, false, 0, 0, 0, 0},
        {6, {100, 200, 300, 260}, false, 0, 0, 0, 0},
        {8, {100, 200, 300, 260}, false, 0, 0, 0, 0},
        {9, {100, 200, 300, 260}, false, 0, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("type " + std::to_string(row.type) + " box " + std::to_string(row.box[0]) + "," +
                     std::to_string(row.box[1]) + "," + std::to_string(row.box[2]) + "," + std::to_string(row.box[3]));
        pushtest::PlateBody body;
        body.type = row.type;
        std::memcpy(body.box, row.box, sizeof body.box);
        body.picture = *s_scene1080;
        Capture c;
        ASSERT_EQ(Handle(body, &c), PlateOutcome::Delivered);
        ASSERT_EQ(c.plateCalls, 1);
        EXPECT_EQ(c.handle, 4321);
        EXPECT_EQ(c.user, &c);
        EXPECT_EQ(c.record.resultType, row.type);
        EXPECT_STREQ(c.record.plate, "A12345");

        ASSERT_TRUE(c.scene.present);
        EXPECT_EQ(c.scene.image.width, 1920);
        EXPECT_EQ(c.scene.image.height, 1080);
        EXPECT_EQ(c.scene.image.stride, 5760);
        EXPECT_EQ(c.scene.image.format, 1);
        EXPECT_EQ(c.scene.encoded, *s_scene1080); // the received JPEG, unchanged

        EXPECT_EQ(c.drawCalls, 1);
        EXPECT_EQ(c.drawUser, &c);
        EXPECT_TRUE(c.drawSceneSame);

        ASSERT_EQ(c.plate.present, row.crop);
        ASSERT_EQ(c.bmp.present, row.crop);
        if (!row.crop)
            continue;
        EXPECT_EQ(c.plate.image.width, row.width);
        EXPECT_EQ(c.plate.image.height, row.height);
        EXPECT_EQ(c.plate.image.stride, row.stride);
        EXPECT_EQ(c.plate.image.encodedLength, 0);
        EXPECT_EQ(c.plate.image.encodedData, nullptr);
        EXPECT_EQ(c.bmp.image.width, row.width);
        EXPECT_EQ(c.bmp.image.height, row.height);
        EXPECT_EQ(c.bmp.image.stride, row.stride);
        EXPECT_EQ(c.bmp.image.encodedLength, static_cast<int32_t>(row.bmpLength));
        EXPECT_EQ(c.bmp.image.encodedData, nullptr);

        // The BMP header, byte by byte.
        const Bytes& f = c.bmp.pixels;
        ASSERT_EQ(f.size(), row.bmpLength);
        EXPECT_EQ(f[0], 'B');
        EXPECT_EQ(f[1], 'M');
        EXPECT_EQ(pushtest::GetU32(&f[2]), row.bmpLength);
        EXPECT_EQ(pushtest::GetU32(&f[6]), 0u);
        EXPECT_EQ(pushtest::GetU32(&f[10]), 54u);
        EXPECT_EQ(pushtest::GetU32(&f[14]), 40u);
        EXPECT_EQ(static_cast<int32_t>(pushtest::GetU32(&f[18])), row.width);
        EXPECT_EQ(static_cast<int32_t>(pushtest::GetU32(&f[22])), -row.height);
        EXPECT_EQ(f[26] | f[27] << 8, 1);
        EXPECT_EQ(f[28] | f[29] << 8, 24);
        EXPECT_EQ(Bytes(f.begin() + 30, f.begin() + 54), Bytes(24, 0));

        // Crop rows are the scene's pixels under the clamped box; the BMP
        // carries the same rows; the padding is zero.
        const int left = std::max(row.box[0], 0), top = std::max(row.box[1], 0);
        for (int y = 0; y < row.height; ++y) {
            const uint8_t* sceneRow = c.scene.pixels.data() + static_cast<size_t>(top + y) * 5760 + left * 3;
            const uint8_t* cropRow = c.plate.pixels.data() + static_cast<size_t>(y) * row.stride;
            ASSERT_EQ(std::memcmp(cropRow, sceneRow, static_cast<size_t>(row.width) * 3), 0) << "row " << y;
            for (int p = row.width * 3; p < row.stride; ++p)
                ASSERT_EQ(cropRow[p], 0) << "padding of row " << y;
            ASSERT_EQ(std::memcmp(f.data() + 54 + static_cast<size_t>(y) * row.stride, cropRow, row.stride), 0);
        }
    }
}

TEST_F(PlatePicturesTest, BrokenOrMissingPicturesChangeWhichCallbackRuns)
{
    const Bytes& jpeg = *s_scene1080;
    Bytes noEnd(jpeg.begin(), jpeg.end() - 2);
    Bytes tail = jpeg;
    tail.push_back(0); // FF D9 no longer at the end
    Bytes badStart = jpeg;
    badStart[1] = 0xD9;
    const Bytes big = pushtest::CellsJpeg(2592, 1944, Layout::S420, 3);
    const Bytes wide = pushtest::CellsJpeg(2576, 720, Layout::S420, 3); // fewer pixels than 2560 x 1440
    const Bytes high = pushtest::CellsJpeg(640, 1456, Layout::S420, 3);
    Bytes garbage = {0xFF, 0xD8};
    garbage.resize(5000, 0x5A);
    garbage.insert(garbage.end(), {0xFF, 0xD9});

    struct Row {
        const char* name;
        Bytes picture;
        std::optional<int64_t> pictureLength; // default: the picture's size
        PlateOutcome outcome;
        int plateCalls;
    };
    const Row rows[] = {
        {"no picture", {}, 0, PlateOutcome::DeliveredNoPicture, 1},
        {"negative picture length", jpeg, -5, PlateOutcome::DeliveredNoPicture, 1},
        {"without FF D9", noEnd, std::nullopt, PlateOutcome::Incomplete, 0},
        {"FF D9 not last", tail, std::nullopt, PlateOutcome::Incomplete, 0},
        {"without FF D8", badStart, std::nullopt, PlateOutcome::Incomplete, 0},
        {"length beyond the body", jpeg, static_cast<int64_t>(jpeg.size()) + 1, PlateOutcome::Incomplete, 0},
        {"length of 0x7FFFFFFF", jpeg, 0x7FFFFFFF, PlateOutcome::Incomplete, 0},
        {"2592 x 1944", big, std::nullopt, PlateOutcome::DecodeFailed, 0},
        {"2576 wide", wide, std::nullopt, PlateOutcome::TooLarge, 0},
        {"1456 high", high, std::nullopt, PlateOutcome::TooLarge, 0},
        {"not a JPEG inside the markers", garbage, std::nullopt, PlateOutcome::DecodeFailed, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        pushtest::PlateBody body;
        body.picture = row.picture;
        body.pictureLength = row.pictureLength;
        Capture c;
        const PlateOutcome outcome = Handle(body, &c);
        EXPECT_EQ(outcome, row.outcome) << jxlpr::PlateOutcomeText(outcome);
        EXPECT_EQ(c.plateCalls, row.plateCalls);
        if (c.plateCalls) {
            EXPECT_FALSE(c.scene.present);
            EXPECT_FALSE(c.plate.present);
            EXPECT_FALSE(c.bmp.present);
        }
        EXPECT_EQ(c.drawCalls, 0); // the drawing callback follows only a picture
    }

    // After every broken picture the next whole one is delivered.
    pushtest::PlateBody good;
    good.picture = jpeg;
    Capture c;
    EXPECT_EQ(Handle(good, &c), PlateOutcome::Delivered);
    EXPECT_EQ(c.plateCalls, 1);
}

TEST_F(PlatePicturesTest, TruncatedPicturesNeverReadOutsideTheirData)
{
    // Cut at several points of the coded data with FF D9 put back, so the
    // decoder gets them; whether it delivers a partial picture or nothing,
    // nothing is read out of bounds (the sanitizers watch) and the channel
    // goes on.
    const Bytes& jpeg = *s_scene1080;
    for (size_t keep : {size_t(40), size_t(200), jpeg.size() / 3, jpeg.size() - 100}) {
        SCOPED_TRACE(keep);
        pushtest::PlateBody body;
        body.picture.assign(jpeg.begin(), jpeg.begin() + static_cast<long>(keep));
        body.picture.insert(body.picture.end(), {0xFF, 0xD9});
        Capture c;
        const PlateOutcome outcome = Handle(body, &c);
        EXPECT_TRUE(outcome == PlateOutcome::Delivered || outcome == PlateOutcome::DecodeFailed)
            << jxlpr::PlateOutcomeText(outcome);
        if (outcome == PlateOutcome::Delivered) {
            EXPECT_EQ(c.scene.image.width, 1920);
            EXPECT_EQ(c.scene.image.height, 1080);
        }
    }
    pushtest::PlateBody good;
    good.picture = jpeg;
    Capture c;
    EXPECT_EQ(Handle(good, &c), PlateOutcome::Delivered);
}

TEST_F(PlatePicturesTest, EverySamplingGivesThePixelsOfTheSamePictureIn420)
{
    // The same picture of flat 32-pixel cells coded in each sampling: every
    // cell's centre must come out as in the 4:2:0 file, whatever the sampling
    // (and a greyscale file as the 4:2:0 file with neutral chroma).
    const int width = 640, height = 352;
    auto reference = [&](bool grey) {
        Capture c;
        pushtest::PlateBody body;
        body.picture = pushtest::FlatJpeg(width, height, Layout::S420, [grey](int x, int y) {
            pushtest::Ycc v = pushtest::CellColour(x, y, 11);
            return grey ? pushtest::Ycc{v.y, 128, 128} : v;
        });
        EXPECT_EQ(Handle(body, &c), PlateOutcome::Delivered);
        return c.scene.pixels;
    };
    const Bytes colour = reference(false);
    const Bytes grey = reference(true);
    ASSERT_EQ(colour.size(), static_cast<size_t>(width) * height * 3);

    for (Layout layout : {Layout::S422, Layout::S444, Layout::S440, Layout::S411, Layout::Gray}) {
        SCOPED_TRACE(pushtest::LayoutName(layout));
        Capture c;
        pushtest::PlateBody body;
        body.picture = pushtest::CellsJpeg(width, height, layout, 11);
        ASSERT_EQ(Handle(body, &c), PlateOutcome::Delivered);
        ASSERT_EQ(c.scene.pixels.size(), colour.size());
        const Bytes& expected = layout == Layout::Gray ? grey : colour;
        int wrong = 0;
        for (int y = 16; y < height; y += 32) {
            for (int x = 16; x < width; x += 32) {
                const size_t i = (static_cast<size_t>(y) * width + x) * 3;
                for (int k = 0; k < 3; ++k)
                    wrong += std::abs(c.scene.pixels[i + k] - expected[i + k]) > 2;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(PlatePicturesTest, ConversionFollowsTheVideoRangeFormula)
{
    // One flat picture: the decoded samples go through the video-range
    // BT.601 conversion (Y 16..235) into blue, green, red.
    const pushtest::Ycc sample{120, 90, 170};
    pushtest::PlateBody body;
    body.picture = pushtest::FlatJpeg(64, 32, Layout::S420, [&](int, int) { return sample; });
    Capture c;
    ASSERT_EQ(Handle(body, &c), PlateOutcome::Delivered);
    const double y = 1.164 * (sample.y - 16), u = sample.cb - 128.0, v = sample.cr - 128.0;
    const double expected[3] = {y + 2.018 * u, y - 0.813 * v - 0.391 * u, y + 1.596 * v};
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(c.scene.pixels[static_cast<size_t>(10 * 64 + 10) * 3 + k], expected[k], 3.0) << "component " << k;
}

TEST_F(PlatePicturesTest, ShortBodiesAndUnterminatedPlatesAreBounded)
{
    Capture c;
    Bytes body = pushtest::MakePlateBody(pushtest::PlateBody{});
    body.resize(79);
    EXPECT_EQ(m_pictures.Handle(body.data(), 79, -1, TargetFor(&c)), PlateOutcome::ShortHead);
    EXPECT_EQ(c.plateCalls, 0);

    // 16 plate bytes without a terminator: the record carries them as the
    // camera sent them, its last character too (the library's own log lines
    // read the field with its length as the bound).
    pushtest::PlateBody unterminated;
    unterminated.plate = "ABCDEFGHIJKLMNOP";
    unterminated.picture = *s_scene1080;
    ASSERT_EQ(Handle(unterminated, &c), PlateOutcome::Delivered);
    EXPECT_EQ(std::string(c.record.plate, sizeof c.record.plate), "ABCDEFGHIJKLMNOP");

    // A version-108 head held only in part: the part that came is kept, the
    // rest is zero.
    pushtest::PlateBody extended;
    extended.extended = true;
    extended.pictureLength = 0;
    Bytes ext = pushtest::MakePlateBody(extended);
    Capture e;
    ASSERT_EQ(m_pictures.Handle(ext.data(), 90, 108, TargetFor(&e)), PlateOutcome::DeliveredNoPicture);
    EXPECT_EQ(e.record.fakePlate, 1);
    EXPECT_EQ(e.record.reserved90[0], 0);
    // Below version 108 the bytes after the base head belong to the picture.
    Capture old;
    ASSERT_EQ(m_pictures.Handle(ext.data(), static_cast<uint32_t>(ext.size()), 107, TargetFor(&old)),
              PlateOutcome::DeliveredNoPicture);
    EXPECT_EQ(old.record.fakePlate, 0);
}

TEST_F(PlatePicturesTest, PictureFollowsTheHeadOfTheProtocolVersion)
{
    pushtest::PlateBody body;
    body.picture = *s_scene1080;
    body.extended = true; // picture at 348
    for (int version : {-1, 1, 107, 108, 200}) {
        SCOPED_TRACE(version);
        Capture c;
        const PlateOutcome outcome = Handle(body, &c, version);
        EXPECT_EQ(outcome, version >= 108 ? PlateOutcome::Delivered : PlateOutcome::Incomplete);
    }
    body.extended = false; // picture at 80
    for (int version : {-1, 107, 108}) {
        SCOPED_TRACE(version);
        Capture c;
        EXPECT_EQ(Handle(body, &c, version), version >= 108 ? PlateOutcome::Incomplete : PlateOutcome::Delivered);
    }
}

TEST_F(PlatePicturesTest, ReencodeGivesA2304x1296JpegBesideTheDecodedPicture)
{
    pushtest::PlateBody body;
    body.picture = *s_scene1080;
    Capture c;
    ASSERT_EQ(Handle(body, &c, -1, 1), PlateOutcome::Delivered);
    EXPECT_EQ(c.scene.image.width, 1920);
    EXPECT_EQ(c.scene.image.height, 1080);
    EXPECT_EQ(c.scene.image.stride, 5760);
    ASSERT_GT(c.scene.encoded.size(), 1000u);
    EXPECT_NE(c.scene.encoded, *s_scene1080);
    const pushtest::Decoded d = pushtest::DecodeJpeg(c.scene.encoded.data(), c.scene.encoded.size());
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.width, 2304);
    EXPECT_EQ(d.height, 1296);
    // The picture is the scene's, scaled by 1.2 both ways: the luma at the
    // centres of cells all over it.
    int wrong = 0;
    for (int y = 16; y < 1080; y += 32 * 3) {
        for (int x = 16; x < 1920; x += 32 * 5) {
            const int scaled = d.luma[static_cast<size_t>(y * 1296 / 1080) * 2304 + x * 2304 / 1920];
            wrong += std::abs(scaled - pushtest::CellColour(x, y, 7).y) > 4;
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(PlatePicturesConcurrency, TwoChannelsReencodingAtOnceEachSeeTheirOwnPicture)
{
    // Two channels on two threads, each with its own picture and the
    // re-encode on: during every callback the scene and its JPEG are that
    // channel's.
    struct Channel {
        uint32_t seed;
        Bytes body;
        std::atomic<int> good{0}, bad{0};
    };
    Channel channels[2];
    channels[0].seed = 21;
    channels[1].seed = 22;
    for (Channel& ch : channels) {
        pushtest::PlateBody b;
        b.picture = pushtest::CellsJpeg(1280, 704, Layout::S420, ch.seed);
        ch.body = pushtest::MakePlateBody(b);
    }
    struct Checker {
        static void JXLPR_CALL Call(LPR_HANDLE, void* user, const LPR_PLATE_RESULT*, const LPR_IMAGE* scene,
                                    const LPR_IMAGE*, const LPR_IMAGE*)
        {
            Channel* ch = static_cast<Channel*>(user);
            const pushtest::Decoded d = pushtest::DecodeJpeg(scene->encodedData, scene->encodedLength);
            bool ok = d.ok && d.width == 2304 && d.height == 1296;
            // Compare a few cells of the re-encoded picture with this channel's own picture.
            for (int cy = 1; ok && cy < 20; cy += 6) {
                for (int cx = 1; ok && cx < 38; cx += 7) {
                    const int x = cx * 32 + 16, y = cy * 32 + 16;
                    const int expected = pushtest::CellColour(x, y, ch->seed).y;
                    const int got = d.luma[static_cast<size_t>(y * 1296 / 704) * 2304 + x * 2304 / 1280];
                    ok = std::abs(got - expected) <= 6;
                }
            }
            (ok ? ch->good : ch->bad)++;
        }
    };
    std::vector<std::thread> threads;
    for (Channel& ch : channels) {
        threads.emplace_back([&ch] {
            PlatePictures pictures;
            ASSERT_TRUE(pictures.Open());
            PlateTarget t;
            t.user = &ch;
            t.plateInfo = Checker::Call;
            t.imgPixel = 1;
            for (int i = 0; i < 6; ++i)
                pictures.Handle(ch.body.data(), static_cast<uint32_t>(ch.body.size()), -1, t);
        });
    }
    for (std::thread& t : threads)
        t.join();
    for (Channel& ch : channels) {
        EXPECT_EQ(ch.good.load(), 6) << "seed " << ch.seed;
        EXPECT_EQ(ch.bad.load(), 0) << "seed " << ch.seed;
    }
}

} // namespace
