// How long the viewer takes to answer a section request on loopback, as a
// PNG and as the page's picture with its geometry, next to the reformat call
// it makes: the big benchmark
// case (512 x 512 x 300, signed 16-bit, a 644-px line). The request loop is
// bounded in count and in time, and connects to 127.0.0.1 only.
//   mpr_view_bench [--requests N] [--seconds S]
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <mpr/reformat/Reformat.h>
#include <mpr/series/Assembly.h>
#include <mpr/series/Phantom.h>
#include <mpr/series/PngWriting.h>

#include "Requests.h"
#include "SeriesVolume.h"
#include "Server.h"

namespace {

using Clock = std::chrono::steady_clock;

// Sorts its own copy, so the caller's values stay in round order. An even count gives the upper of
// the two middle values: index 2 of 4.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0.0 : values[values.size() / 2];
}

// The index is cut down to a whole one, without interpolation: for 200 values and 0.9, 0.9 * 199 =
// 179.1 picks index 179.
double Percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0.0
                        : values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1))];
}

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

}  // namespace

// Returns 0 when the goal at the end is met, 3 when it is missed and 1 when a step fails, so a
// script can tell a slow run from a broken one.
int main(int argc, char** argv) {
  int maxRequests = 200;
  double maxSeconds = 20.0;
  // Options are read as name and value pairs: a last name without a value is ignored, and an
  // unknown name is skipped together with its value.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    // atoi gives 0 for text that is no number, which the lower bound turns into 1.
    if (name == "--requests") maxRequests = std::max(1, std::atoi(argv[i + 1]));
    if (name == "--seconds") maxSeconds = std::max(0.1, std::atof(argv[i + 1]));
  }

  // The head phantom at the big case's size, with scanner-like noise so that
  // the PNG encoder meets the texture of a real CT.
  mpr::series::PhantomShape shape;
  shape.size = 512;
  shape.slices = 300;
  shape.pixelMm = 0.6;
  shape.sliceMm = 0.75;
  std::vector<mpr::series::Slice> slices = mpr::series::MakeHeadPhantom(shape);
  // A fixed seed gives the same noise, and so the same picture to encode, in each run.
  std::uint32_t state = 12345;
  for (mpr::series::Slice& slice : slices) {
    for (std::uint16_t& pixel : slice.pixels) {
      state = state * 1664525u + 1013904223u;
      // The top five bits are 0 to 31, so the noise is -16 to 15 grey levels.
      const int noise = static_cast<int>(state >> 27) - 16;
      // The stored bits are read as signed before the noise is added: 64536 stands for -1000, and
      // with noise 5 it becomes -995, stored as 64541.
      pixel = static_cast<std::uint16_t>(static_cast<std::int16_t>(pixel) + noise);
    }
  }
  // The library call on the same slices, as the viewer makes it.
  std::vector<const void*> pointers;
  // These point into the slices' own buffers, so slices must stay unchanged for as long as the
  // stack is used.
  for (const mpr::series::Slice& slice : slices) pointers.push_back(slice.pixels.data());
  std::vector<double> positions;
  for (int k = 0; k < shape.slices; ++k) positions.push_back(k * shape.sliceMm);
  const mpr::reformat::StackView stack =
      mpr::reformat::StackView::Slices(mpr::reformat::PixelType::Int16, pointers.data(), 512, 512,
                                       shape.slices, shape.pixelMm, shape.pixelMm, positions.data());
  // The same end points as in the JSON body below; change both together, or the library and the
  // server draw different sections. Length: sqrt(470^2 + 440^2), about 643.8 px.
  const mpr::reformat::Point2 line[2] = {{20, 30}, {490, 470}};
  const mpr::reformat::Path path{line, 2, mpr::reformat::PathShape::Straight};
  mpr::reformat::SectionOptions options;
  options.rowOrder = mpr::reformat::RowOrder::LastSliceFirst;
  options.maxOutputPixels = 4096LL * 4096LL;

  mpr::series::Series series;
  std::string error;
  if (!mpr::series::AssembleSlices(slices, "benchmark phantom", &series, &error)) {
    std::fprintf(stderr, "mpr_view_bench: %s\n", error.c_str());
    return 1;
  }
  // The series is moved into the volume and must not be used afterwards; the direct library call
  // works on slices instead.
  std::unique_ptr<mprview::Volume> volume =
      mprview::MakeSeriesVolume(std::move(series), mprview::kDefaultRequestMemory, &error);
  if (!volume) {
    std::fprintf(stderr, "mpr_view_bench: %s\n", error.c_str());
    return 1;
  }
  mprview::Server server(*volume);
  // Port 0 lets the system choose a free port, which the client then asks the server for.
  if (!server.Bind("127.0.0.1", 0, &error)) {
    std::fprintf(stderr, "mpr_view_bench: %s\n", error.c_str());
    return 1;
  }
  // Run() holds its thread until Stop(), so the server gets one of its own, and the loop below
  // waits until it is running before anything connects. From here on every return has to stop the
  // server and join first: destroying a joinable std::thread ends the program.
  std::thread thread([&server] { server.Run(); });
  while (!server.IsRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  const std::string body = R"({"path": [[20, 30], [490, 470]]})";
  httplib::Client client("127.0.0.1", server.Port());
  // One connection serves all the requests, so that the times leave out connecting.
  client.set_keep_alive(true);
  // Without this, Nagle's algorithm may hold back a small write until earlier data is
  // acknowledged, and that wait would count as request time.
  client.set_tcp_nodelay(true);
  client.set_read_timeout(60);

  // Warm up both, then take them in turns, so that neither gets the quieter
  // moments of the machine.
  mpr::reformat::SectionResult result;
  mpr::reformat::Section(stack, path, options, &result);
  const httplib::Result warm = client.Post("/api/section", body, "application/json");
  if (!warm || warm->status != 200) {
    std::fprintf(stderr, "mpr_view_bench: the warm-up request failed\n");
    server.Stop();
    thread.join();
    return 1;
  }
  std::vector<double> library;
  std::vector<double> windowed;
  std::vector<double> encoded;
  std::vector<double> request;
  std::vector<double> pictureRequest;  // the page's request: picture and geometry, grey
  mprview::SectionRequest sectionRequest;
  mprview::RequestError requestError;
  // Parsed once, outside the loop, so that the direct volume call is timed without reading JSON.
  mprview::ParseSectionRequest(body, &sectionRequest, &requestError);
  mprview::GreyImage grey;
  mprview::SectionGeometry geometry;
  std::string png;
  std::size_t pngBytes = warm->body.size();
  const Clock::time_point start = Clock::now();
  // The limits are checked between rounds only: a round that has begun is finished, so the run can
  // last longer than maxSeconds by up to one round. All five lists therefore grow together.
  while (static_cast<int>(request.size()) < maxRequests && Seconds(start) < maxSeconds) {
    Clock::time_point t = Clock::now();
    const mpr::reformat::Status status = mpr::reformat::Section(stack, path, options, &result);
    library.push_back(Seconds(t));
    t = Clock::now();
    // Called on this thread while no request is outstanding, so the direct call and the server's
    // work do not compete for the machine.
    const bool answered = volume->Section(sectionRequest, &grey, &geometry, &requestError);
    windowed.push_back(Seconds(t));
    t = Clock::now();
    mpr::series::PngPicture picture;
    picture.width = grey.width;
    picture.height = grey.height;
    // The picture only points at the grey pixels, so grey has to stay as it is until EncodePng
    // returns.
    picture.samples = grey.pixels.data();
    picture.effort = mpr::series::PngEffort::kFast;
    const bool encodedOk = mpr::series::EncodePng(picture, &png, &error);
    encoded.push_back(Seconds(t));
    t = Clock::now();
    const httplib::Result answer = client.Post("/api/section", body, "application/json");
    request.push_back(Seconds(t));
    t = Clock::now();
    const httplib::Result both = client.Post("/api/section/picture", body, "application/json");
    pictureRequest.push_back(Seconds(t));
    // Checked after the last timing, so the checks cost no measured time; a failed round ends the
    // program before its times can reach a median.
    if (!status.ok() || !answered || !encodedOk || !answer || answer->status != 200 || !both ||
        both->status != 200) {
      std::fprintf(stderr, "mpr_view_bench: a call failed\n");
      server.Stop();
      thread.join();
      return 1;
    }
    pngBytes = answer->body.size();
  }
  // Taken before the shutdown, so that stopping and joining are not counted.
  const double elapsed = Seconds(start);
  server.Stop();
  thread.join();

  const double libraryMs = Median(library) * 1e3;
  const double requestMs = Median(request) * 1e3;
  std::printf("section %d x %d of 512 x 512 x 300 int16, a 644-px line, %zu rounds in %.1f s\n",
              result.image.width, result.image.height, request.size(), elapsed);
  std::printf("  reformat Section call          %8.2f ms (median), %8.2f ms (90th percentile)\n", libraryMs,
              Percentile(library, 0.9) * 1e3);
  std::printf("  the viewer's section, windowed %8.2f ms (median)\n", Median(windowed) * 1e3);
  std::printf("  its PNG encoding               %8.2f ms (median)\n", Median(encoded) * 1e3);
  std::printf(
      "  POST /api/section on loopback  %8.2f ms (median), %8.2f ms (90th percentile), PNG %zu bytes\n",
      requestMs, Percentile(request, 0.9) * 1e3, pngBytes);
  std::printf("  ratio                          %8.2f\n", requestMs / libraryMs);
  const double pictureMs = Median(pictureRequest) * 1e3;
  std::printf(
      "  POST /api/section/picture      %8.2f ms (median), %8.2f ms (90th percentile), geometry and grey\n",
      pictureMs, Percentile(pictureRequest, 0.9) * 1e3);
  // The goal is judged on the picture request, not on the PNG one whose ratio is printed above.
  // With a library median of 10 ms, 14 ms gives 1.40 and is met, while 16 ms gives 1.60 and is
  // not.
  std::printf("  goal: server time per request <= 1.5 x the library call's: %.2f %s\n", pictureMs / libraryMs,
              pictureMs <= 1.5 * libraryMs ? "met" : "NOT met");
  return pictureMs <= 1.5 * libraryMs ? 0 : 3;
}
