// Speed of EncodeYUV420ToJpeg next to libjpeg-turbo on the same picture.
//
// Both encoders get the same camera-like 4:2:0 picture and quality and write
// 4:4:4 baseline files with the standard tables:
//   Jxlpr        EncodeYUV420ToJpeg (4:2:0 planes in, chroma repeated inside)
//   JxlprSse2    the same limited to its SSE2 code (processors without AVX2)
//   TurboYuv444  tjCompressFromYUVPlanes from the planes already brought to
//                4:4:4 (no colour conversion, the closest match of work)
//   TurboYuv444Fast  the same with libjpeg-turbo's fast integer DCT
//                (TJFLAG_FASTDCT) in place of its accurate one
//   TurboBgr444  tjCompress2 from 24-bit BGR (with colour conversion), for
//                reference
// libjpeg-turbo uses its SIMD code; its DCT is the accurate integer one
// unless the name says Fast.
//
// Before timing, the program checks that both files carry identical
// quantisation and Huffman tables and prints the file sizes. Every benchmark
// runs 10 times, the runs of all benchmarks in random order; at the end the
// program prints Jxlpr's time divided by TurboYuv444's and by
// TurboYuv444Fast's for each picture size and quality, from the fastest and
// from the median run.
#include "display/ColorSpace.h"
#include "video/JpegEncoder.h"

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

struct Picture {
    int width = 0;
    int height = 0;
    Bytes y, u, v;      // 4:2:0, strides width and width / 2
    Bytes u444, v444;   // chroma repeated to full resolution
    Bytes bgr;          // 24-bit, the converter's output
};

// Smooth value noise in 0..1 with features about `cell` pixels wide.
class ValueNoise {
public:
    ValueNoise(unsigned seed, int cell) : m_cell(cell)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> d(0.0f, 1.0f);
        for (float& f : m_grid)
            f = d(rng);
    }
    float At(int x, int y) const
    {
        const float fx = static_cast<float>(x) / m_cell, fy = static_cast<float>(y) / m_cell;
        const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
        const float tx = fx - ix, ty = fy - iy;
        const float a = Grid(ix, iy), b = Grid(ix + 1, iy), c = Grid(ix, iy + 1), d = Grid(ix + 1, iy + 1);
        return (a * (1 - tx) + b * tx) * (1 - ty) + (c * (1 - tx) + d * tx) * ty;
    }

private:
    float Grid(int x, int y) const { return m_grid[static_cast<size_t>((y & 63) * 64 + (x & 63))]; }
    int m_cell;
    float m_grid[64 * 64];
};

// A road scene as a plate camera sees it: sky and road gradients, textured
// surfaces at several scales, vehicles with hard edges, a plate with
// characters, and sensor noise.
Picture MakePicture(int w, int h)
{
    Picture p;
    p.width = w;
    p.height = h;
    p.y.resize(static_cast<size_t>(w) * h);
    p.u.resize(static_cast<size_t>(w / 2) * (h / 2));
    p.v.resize(p.u.size());
    std::mt19937 rng(2024);
    std::normal_distribution<float> sensor(0.0f, 2.5f);
    const ValueNoise coarse(1, std::max(8, w / 16)), medium(2, 24), fine(3, 4);
    const auto clip = [](float x) { return static_cast<uint8_t>(std::min(235.0f, std::max(16.0f, x + 0.5f))); };

    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            float value;
            if (r < h / 3)
                value = 170.0f + 40.0f * coarse.At(c, r) - 30.0f * r / h; // sky and buildings
            else
                value = 70.0f + 60.0f * r / h + 35.0f * medium.At(c, r) + 20.0f * fine.At(c, r); // road
            // Two vehicles: dark bodies with bright windows and edges.
            for (int car = 0; car < 2; ++car) {
                const int x0 = w / 8 + car * w / 2, y0 = h / 2 - car * h / 8, cw = w / 3, ch = h / 3;
                if (c >= x0 && c < x0 + cw && r >= y0 && r < y0 + ch) {
                    value = 45.0f + 25.0f * medium.At(c + 500, r) + (r < y0 + ch / 3 ? 90.0f : 0.0f);
                    // The plate: white with black characters.
                    const int px = x0 + cw / 2 - w / 24, py = y0 + 3 * ch / 4;
                    if (c >= px && c < px + w / 12 && r >= py && r < py + h / 40) {
                        const int cx = (c - px) * 7 / (w / 12), ry = (r - py) * 5 / std::max(1, h / 40);
                        value = ((cx * 3 + ry) % 4 == 0 || (c - px) % 9 < 2) ? 30.0f : 220.0f;
                    }
                }
            }
            p.y[static_cast<size_t>(r) * w + c] = clip(value + sensor(rng));
        }
    }
    for (int r = 0; r < h / 2; ++r) {
        for (int c = 0; c < w / 2; ++c) {
            const size_t i = static_cast<size_t>(r) * (w / 2) + c;
            const bool sky = r < h / 6;
            p.u[i] = clip(sky ? 150.0f + 10.0f * coarse.At(2 * c, 2 * r) : 124.0f + 10.0f * medium.At(2 * c, 2 * r) +
                                                                                sensor(rng) * 0.5f);
            p.v[i] = clip(sky ? 118.0f : 128.0f + 14.0f * coarse.At(2 * c + 300, 2 * r) - 7.0f + sensor(rng) * 0.5f);
        }
    }

    p.u444.resize(p.y.size());
    p.v444.resize(p.y.size());
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            const size_t src = static_cast<size_t>(r / 2) * (w / 2) + c / 2, dst = static_cast<size_t>(r) * w + c;
            p.u444[dst] = p.u[src];
            p.v444[dst] = p.v[src];
        }
    }
    p.bgr.resize(p.y.size() * 3);
    jxlpr::InitColorSpace();
    jxlpr::YV12ToBGR(p.bgr.data(), w * 3, p.y.data(), p.u.data(), p.v.data(), w, w / 2, w, h, 0);
    return p;
}

const Picture& PictureOf(int w, int h)
{
    static std::map<std::pair<int, int>, Picture> pictures;
    auto it = pictures.find({w, h});
    if (it == pictures.end())
        it = pictures.emplace(std::make_pair(w, h), MakePicture(w, h)).first;
    return it->second;
}

size_t EncodeJxlpr(const Picture& p, int quality, Bytes& out,
                   jxlpr::jpeg_detail::Implementation implementation = jxlpr::jpeg_detail::Implementation::Best)
{
    size_t length = 0;
    if (jxlpr::jpeg_detail::EncodeYUV420ToJpegWith(implementation, p.y.data(), p.u.data(), p.v.data(), p.width,
                                                   p.height, quality, p.width, p.width / 2, out.data(), out.size(),
                                                   &length) != 0)
        return 0;
    return length;
}

size_t EncodeTurboYuv(tjhandle tj, const Picture& p, int quality, Bytes& out, bool fastDct = false)
{
    const unsigned char* planes[3] = {p.y.data(), p.u444.data(), p.v444.data()};
    const int strides[3] = {p.width, p.width, p.width};
    unsigned char* buffer = out.data();
    unsigned long size = out.size();
    if (tjCompressFromYUVPlanes(tj, planes, p.width, strides, p.height, TJSAMP_444, &buffer, &size, quality,
                                TJFLAG_NOREALLOC | (fastDct ? TJFLAG_FASTDCT : 0)) != 0)
        return 0;
    return size;
}

size_t EncodeTurboBgr(tjhandle tj, const Picture& p, int quality, Bytes& out)
{
    unsigned char* buffer = out.data();
    unsigned long size = out.size();
    if (tjCompress2(tj, p.bgr.data(), p.width, p.width * 3, p.height, TJPF_BGR, &buffer, &size, TJSAMP_444,
                    quality, TJFLAG_NOREALLOC) != 0)
        return 0;
    return size;
}

// The DQT and DHT segments of a file, keyed by marker and table id (the two
// libraries write them in different orders).
std::map<std::pair<int, int>, Bytes> Tables(const Bytes& file, size_t length)
{
    std::map<std::pair<int, int>, Bytes> tables;
    size_t pos = 2;
    while (pos + 4 <= length && file[pos] == 0xFF && file[pos + 1] != 0xDA) {
        const int marker = file[pos + 1];
        const size_t len = static_cast<size_t>(file[pos + 2]) << 8 | file[pos + 3];
        if (marker == 0xDB || marker == 0xC4)
            tables[{marker, file[pos + 4]}] = Bytes(file.begin() + pos + 4, file.begin() + pos + 2 + len);
        pos += 2 + len;
    }
    return tables;
}

const int kSizes[][2] = {{1280, 720}, {2304, 1296}};
const int kQualities[] = {60, 85, 100};

bool CheckTables()
{
    bool ok = true;
    tjhandle tj = tjInitCompress();
    for (const auto& size : kSizes) {
        const Picture& p = PictureOf(size[0], size[1]);
        for (int q : kQualities) {
            Bytes a(static_cast<size_t>(p.width) * p.height * 8), b(tjBufSize(p.width, p.height, TJSAMP_444));
            const size_t la = EncodeJxlpr(p, q, a), lb = EncodeTurboYuv(tj, p, q, b);
            const bool same = la > 0 && lb > 0 && Tables(a, la) == Tables(b, lb) && Tables(a, la).size() == 6;
            std::printf("%dx%d quality %3d: Jxlpr %8zu bytes, libjpeg-turbo %8zu bytes, tables %s\n", p.width,
                        p.height, q, la, lb, same ? "identical" : "DIFFERENT");
            ok = ok && same;
        }
    }
    tjDestroy(tj);
    return ok;
}

enum class Encoder { Jxlpr, JxlprSse2, TurboYuv444, TurboYuv444Fast, TurboBgr444 };

void Run(benchmark::State& state, Encoder encoder, int w, int h, int quality)
{
    const Picture& p = PictureOf(w, h);
    Bytes out(std::max<size_t>(static_cast<size_t>(w) * h * 8, tjBufSize(w, h, TJSAMP_444)));
    tjhandle tj = tjInitCompress();
    size_t length = 0;
    for (auto _ : state) {
        switch (encoder) {
        case Encoder::Jxlpr:
            length = EncodeJxlpr(p, quality, out);
            break;
        case Encoder::JxlprSse2:
            length = EncodeJxlpr(p, quality, out, jxlpr::jpeg_detail::Implementation::Sse2);
            break;
        case Encoder::TurboYuv444:
            length = EncodeTurboYuv(tj, p, quality, out);
            break;
        case Encoder::TurboYuv444Fast:
            length = EncodeTurboYuv(tj, p, quality, out, true);
            break;
        case Encoder::TurboBgr444:
            length = EncodeTurboBgr(tj, p, quality, out);
            break;
        }
        benchmark::DoNotOptimize(length);
    }
    tjDestroy(tj);
    if (length == 0)
        state.SkipWithError("encoding failed");
    state.counters["bytes"] = static_cast<double>(length);
    state.counters["Mpixel/s"] =
        benchmark::Counter(static_cast<double>(w) * h * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

// Prints the console report and then Jxlpr's times over TurboYuv444's and
// TurboYuv444Fast's, from the fastest and from the median repetition.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Aggregate)
                continue;
            if (run.aggregate_name == "min" || run.aggregate_name == "median")
                m_times[run.aggregate_name][run.run_name.function_name] = run.GetAdjustedRealTime();
        }
    }

    void PrintRatios() const
    {
        const struct {
            const char* encoder;
            const char* peer;
            const char* peerText;
        } pairs[] = {{"Jxlpr", "TurboYuv444", "accurate DCT"},
                     {"Jxlpr", "TurboYuv444Fast", "fast DCT"},
                     {"JxlprSse2", "TurboYuv444", "accurate DCT"},
                     {"JxlprSse2", "TurboYuv444Fast", "fast DCT"}};
        for (const auto& pair : pairs) {
            const char* encoder = pair.encoder;
            std::printf("\n%s time / libjpeg-turbo (4:4:4 planes, %s) time:   fastest   median\n", encoder,
                        pair.peerText);
            for (const auto& size : kSizes) {
                for (int q : kQualities) {
                    const std::string suffix = "/" + std::to_string(size[0]) + "x" + std::to_string(size[1]) +
                                               "/q" + std::to_string(q);
                    std::printf("  %-44s", suffix.c_str() + 1);
                    for (const char* statistic : {"min", "median"}) {
                        const auto times = m_times.find(statistic);
                        if (times == m_times.end())
                            continue;
                        const auto a = times->second.find(encoder + suffix);
                        const auto b = times->second.find(pair.peer + suffix);
                        if (a != times->second.end() && b != times->second.end())
                            std::printf(" %7.2fx", a->second / b->second);
                    }
                    std::printf("\n");
                }
            }
        }
    }

private:
    std::map<std::string, std::map<std::string, double>> m_times;
};

} // namespace

int main(int argc, char** argv)
{
    if (!CheckTables()) {
        std::fprintf(stderr, "the encoders' tables differ\n");
        return 1;
    }
    const struct {
        const char* name;
        Encoder encoder;
    } encoders[] = {{"Jxlpr", Encoder::Jxlpr},
                    {"JxlprSse2", Encoder::JxlprSse2},
                    {"TurboYuv444", Encoder::TurboYuv444},
                    {"TurboYuv444Fast", Encoder::TurboYuv444Fast},
                    {"TurboBgr444", Encoder::TurboBgr444}};
    for (const auto& size : kSizes) {
        for (int q : kQualities) {
            for (const auto& e : encoders) {
                const std::string name = std::string(e.name) + "/" + std::to_string(size[0]) + "x" +
                                         std::to_string(size[1]) + "/q" + std::to_string(q);
                benchmark::RegisterBenchmark(name.c_str(), Run, e.encoder, size[0], size[1], q)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime()
                    ->ReportAggregatesOnly(true)
                    ->ComputeStatistics("min", [](const std::vector<double>& v) {
                        return *std::min_element(v.begin(), v.end());
                    });
            }
        }
    }
    // Unless told otherwise: 10 repetitions of every benchmark, run in random
    // order, so that a busy spell of the machine does not fall on one side.
    std::vector<char*> args(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=10";
    std::string interleaving = "--benchmark_enable_random_interleaving=true";
    const auto given = [&](const char* flag) {
        return std::any_of(args.begin(), args.end(), [&](const char* a) { return std::strstr(a, flag) != nullptr; });
    };
    if (!given("--benchmark_repetitions"))
        args.push_back(repetitions.data());
    if (!given("--benchmark_enable_random_interleaving"))
        args.push_back(interleaving.data());
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
