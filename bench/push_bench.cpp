// Push throughput: plate results with a 1920 x 1080 scene JPEG of about
// 300 KB, pushed by the simulated camera as fast as the channel takes them and
// decoded, converted and cropped by the library, reported as results per
// second and CPU time of the push thread per result; beside them the same
// picture work without the network (PlatePictures::Handle) and the floor, the
// bare FFmpeg MJPEG decode of the same picture.
//
// PushChannel/0 reads each message as soon as it is there; PushChannel/100 is
// the channel's own pace (a pause of 100 ms before each read), which bounds it
// to about ten results per second. The /1 variants re-encode every scene at
// 2304 x 1296 (the picture-size option).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "JxLPRSDK.h"
#include "session/AuxCfg.h"
#include "session/HandleTable.h"
#include "session/NetAVPlayer.h"
#include "session/PlatePictures.h"
#include "simcam/camera.h"

namespace {

constexpr const char* kCameraAddress = "127.0.241.1";

double ThreadCpuSeconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The pushed result: a 1920 x 1080 scene with a plate, behind the 348-byte head.
const simcam::Bytes& PlateBody()
{
    static const simcam::Bytes body = [] {
        simcam::SceneSpec spec;
        spec.plate_box[0] = 800;
        spec.plate_box[1] = 700;
        spec.plate_box[2] = 1000;
        spec.plate_box[3] = 760;
        simcam::PlateResult r;
        r.extended = true;
        r.box[0] = 800;
        r.box[1] = 700;
        r.box[2] = 1000;
        r.box[3] = 760;
        r.picture = simcam::SceneJpeg(spec);
        std::fprintf(stderr, "scene JPEG: 1920 x 1080, %zu bytes\n", r.picture.size());
        return simcam::EncodePlateResult(r);
    }();
    return body;
}

const uint8_t* Picture() { return PlateBody().data() + simcam::kPlateHeadSizeExtended; }
size_t PictureSize() { return PlateBody().size() - simcam::kPlateHeadSizeExtended; }

// Counts delivered results and the push thread's CPU time between them.
struct Delivery {
    std::mutex lock;
    std::condition_variable arrived;
    uint64_t count = 0;
    bool plate = true;
    double firstCpu = 0, lastCpu = 0;

    static void JXLPR_CALL OnPlate(LPR_HANDLE, void* user, const LPR_PLATE_RESULT*, const LPR_IMAGE* scene,
                                   const LPR_IMAGE* plate, const LPR_IMAGE*)
    {
        Delivery* d = static_cast<Delivery*>(user);
        const double cpu = ThreadCpuSeconds();
        std::lock_guard<std::mutex> guard(d->lock);
        if (d->count == 0)
            d->firstCpu = cpu;
        d->lastCpu = cpu;
        d->plate = d->plate && scene && plate;
        ++d->count;
        d->arrived.notify_all();
    }
};

void PushChannel(benchmark::State& state)
{
    const uint32_t readPause = static_cast<uint32_t>(state.range(0));
    const bool reencode = state.range(1) != 0;
    simcam::SimConfig config;
    config.address = kCameraAddress;
    config.device.model = "R9040A";
    config.device.software = "V1.2.0.108";
    simcam::Camera camera(config);
    std::string error;
    if (!camera.Start(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    auto connection = std::make_shared<jxlpr::NET_AVPlayer>(kCameraAddress, LPR_RTSP_PORT_MAIN);
    const LPR_HANDLE handle = jxlpr::HandleTable::Instance().Insert(connection);
    connection->m_hSelf = handle;
    connection->SetReady();
    Delivery delivery;
    connection->m_pfnPlateInfo = Delivery::OnPlate;
    connection->m_pUser = &delivery;
    connection->m_nImgPixel = reencode ? 1 : 0;
    jxlpr::PushTiming timing;
    timing.readPauseMs = readPause;
    jxlpr::CAuxCfg channel(connection.get(), timing);
    const simcam::Bytes& body = PlateBody();
    channel.Start();
    if (!camera.WaitForPushSessions(1, 10000)) {
        state.SkipWithError("the channel did not connect");
        return;
    }
    while (channel.Version() < 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    std::atomic<bool> stop{false};
    std::thread pusher([&] {
        while (!stop.load() && camera.Push(NET_PUSHMSGID_PLATE_RESULT, body) == 1) {
        }
    });
    uint64_t waited = 0;
    for (auto _ : state) {
        std::unique_lock<std::mutex> lock(delivery.lock);
        ++waited;
        if (!delivery.arrived.wait_for(lock, std::chrono::seconds(10), [&] { return delivery.count >= waited; })) {
            state.SkipWithError("no result for 10 s");
            break;
        }
    }
    stop = true;
    camera.DropPushSessions();
    pusher.join();
    channel.Stop();
    jxlpr::HandleTable::Instance().Remove<jxlpr::NET_AVPlayer>(handle);

    std::lock_guard<std::mutex> lock(delivery.lock);
    if (!delivery.plate)
        state.SkipWithError("a result came without its pictures");
    state.SetItemsProcessed(static_cast<int64_t>(waited));
    if (delivery.count > 1) {
        state.counters["push_cpu_ms_per_result"] =
            1000.0 * (delivery.lastCpu - delivery.firstCpu) / static_cast<double>(delivery.count - 1);
    }
}

// The same picture work without the network.
void PicturesHandle(benchmark::State& state)
{
    jxlpr::PlatePictures pictures;
    if (!pictures.Open()) {
        state.SkipWithError("no decoder");
        return;
    }
    Delivery delivery;
    jxlpr::PlateTarget target;
    target.plateInfo = Delivery::OnPlate;
    target.user = &delivery;
    target.imgPixel = static_cast<int>(state.range(0));
    const simcam::Bytes& body = PlateBody();
    for (auto _ : state) {
        if (pictures.Handle(body.data(), static_cast<uint32_t>(body.size()), 108, target) !=
            jxlpr::PlateOutcome::Delivered)
            state.SkipWithError("not delivered");
    }
    state.SetItemsProcessed(state.iterations());
}

// The floor: FFmpeg's MJPEG decoder on the same picture, nothing else.
void BareMjpegDecode(benchmark::State& state)
{
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    simcam::Bytes data(Picture(), Picture() + PictureSize());
    data.resize(PictureSize() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    if (avcodec_open2(context, codec, nullptr) < 0) {
        state.SkipWithError("no decoder");
        return;
    }
    for (auto _ : state) {
        packet->data = data.data();
        packet->size = static_cast<int>(PictureSize());
        if (avcodec_send_packet(context, packet) < 0 || avcodec_receive_frame(context, frame) < 0)
            state.SkipWithError("decode failed");
        av_frame_unref(frame);
    }
    packet->data = nullptr;
    packet->size = 0;
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BareMjpegDecode)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(PicturesHandle)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(PushChannel)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({100, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);

} // namespace

BENCHMARK_MAIN();
