extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "renderers.h"

namespace quicklook {

using vips::VImage;

namespace {

// The FFmpeg calls that take a pointer to a pointer also null it; here that clears only the
// deleter's own copy.
struct InputCloser {
  void operator()(AVFormatContext* p) const { avformat_close_input(&p); }
};
struct CodecFreer {
  void operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
};
struct FrameFreer {
  void operator()(AVFrame* p) const { av_frame_free(&p); }
};
struct PacketFreer {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ScalerFreer {
  void operator()(SwsContext* p) const { sws_freeContext(p); }
};

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

// Clockwise quarter turns that make the stored frame upright, from the stream's display matrix
// (which gives the counter-clockwise rotation a player applies).
int upright_turns(const AVStream* stream) {
  size_t size = 0;
  const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
  // The display matrix is 3 × 3 32-bit integers; a shorter block would be read past its end, so it
  // counts as no rotation.
  if (!matrix || size < 9 * sizeof(int32_t)) return 0;
  const double counter_clockwise = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
  if (std::isnan(counter_clockwise)) return 0;
  // The sign flips because the matrix angle is counter-clockwise: 90 gives -1, which the next line
  // wraps to 3 clockwise turns, and -90 gives 1. The extra +4 is needed because % keeps the sign
  // of a negative number.
  const long quarter = std::lround(-counter_clockwise / 90.0);
  return static_cast<int>(((quarter % 4) + 4) % 4);
}

// Feeds the decoder one packet at a time and asks for a frame after each, since a decoder may need
// several packets before its first picture. Packets of other streams are read and dropped.
std::unique_ptr<AVFrame, FrameFreer> first_frame(AVFormatContext* input, int stream_index, AVCodecContext* decoder) {
  std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
  std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
  if (!packet || !frame) fail("out of memory");
  bool flushing = false;
  while (true) {
    if (!flushing) {
      const int read = av_read_frame(input, packet.get());
      if (read < 0) {
        // End of file and a read error are treated alike: the null packet puts the decoder into
        // draining, so a frame it still holds back can come out.
        flushing = true;
        avcodec_send_packet(decoder, nullptr);
      } else if (packet->stream_index == stream_index) {
        avcodec_send_packet(decoder, packet.get());
      }
      // The same packet is reused for each read, so its data must be released every time round.
      av_packet_unref(packet.get());
    }
    const int received = avcodec_receive_frame(decoder, frame.get());
    if (received == 0) return frame;
    // Before draining, only end-of-stream gives up: a decode error from one damaged packet lets
    // the loop try the next.
    if (received == AVERROR_EOF || (flushing && received != AVERROR(EAGAIN))) fail("the video has no frame");
  }
}

}  // namespace

VImage render_video_frame(const std::string& path, int size) {
  AVFormatContext* opened = nullptr;
  if (avformat_open_input(&opened, path.c_str(), nullptr, nullptr) < 0) fail("cannot open the video");
  // Ownership starts only after a successful open, because avformat_open_input frees the context
  // itself when it fails.
  std::unique_ptr<AVFormatContext, InputCloser> input(opened);
  if (avformat_find_stream_info(input.get(), nullptr) < 0) fail("cannot read the video's streams");
  const AVCodec* codec = nullptr;
  const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  if (index < 0 || !codec) fail("the file has no video stream that can be decoded");
  const AVStream* stream = input->streams[index];

  std::unique_ptr<AVCodecContext, CodecFreer> decoder(avcodec_alloc_context3(codec));
  if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0) fail("cannot set up the decoder");
  decoder->thread_count = 1;
  if (avcodec_open2(decoder.get(), codec, nullptr) < 0) fail("cannot open the decoder");

  auto frame = first_frame(input.get(), index, decoder.get());
  const int width = frame->width, height = frame->height;
  if (width <= 0 || height <= 0) fail("the video frame is empty");
  // Source and target sizes are equal, so this only converts the pixel format to RGB;
  // fit_for_output does the resizing.
  std::unique_ptr<SwsContext, ScalerFreer> scaler(
      sws_getContext(width, height, static_cast<AVPixelFormat>(frame->format), width, height, AV_PIX_FMT_RGB24,
                     SWS_BILINEAR, nullptr, nullptr, nullptr));
  if (!scaler) fail("cannot convert the video frame");
  // The cast makes the whole product size_t. Rows are packed without padding, matching the stride
  // of width * 3: 1920 × 1080 takes 6,220,800 bytes.
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  uint8_t* planes[4] = {rgb.data(), nullptr, nullptr, nullptr};
  int strides[4] = {width * 3, 0, 0, 0};
  sws_scale(scaler.get(), frame->data, frame->linesize, 0, height, planes, strides);

  // A copy: the pixels are read lazily, after this buffer has gone.
  VImage image = image_from_copy(rgb.data(), rgb.size(), width, height, 3);
  // Indexed by clockwise quarter turns, which upright_turns keeps within 0 to 3.
  static constexpr VipsAngle kTurns[] = {VIPS_ANGLE_D0, VIPS_ANGLE_D90, VIPS_ANGLE_D180, VIPS_ANGLE_D270};
  if (const int turns = upright_turns(stream)) image = image.rot(kTurns[turns]);
  return fit_for_output(image, size);
}

}  // namespace quicklook
