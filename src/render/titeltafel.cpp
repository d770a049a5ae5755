/*
 * Prepares a title card in three steps: its frame count, its overlay graph and its ffmpeg command.
 * The graph and the command come from the builders for ordinary sections, fed with a black source
 * and a segment that carries only the title.
 */
#include "render/titeltafel.hpp"

#include <algorithm>

#include "render/abschnitt_befehl.hpp"
#include "render/segment_filter.hpp"

namespace fieldreel::render {

namespace {

// The margin by which the card's title segment outlasts the card, so that the
// title's fade-out ends with the card's last frame.
constexpr double TITEL_NACHLAUF_S = 0.1;

}  // namespace

std::int64_t titeltafel_bilder(const szenen::Bruch& fps) {
  // The length enters as tenths of a second, 20/10, so the product with the rate is an exact
  // fraction: 30000/1001 gives 59.94 and thus 60 frames.
  return std::max<std::int64_t>(1, (szenen::Bruch(static_cast<std::int64_t>(TITELTAFEL_DAUER_S * 10), 10) * fps).gerundet());
}

std::string titeltafel_filter(const AuftragVorbereitung& vorbereitung, double dauer_s) {
  SegmentFilterAngaben a;
  // titel_dauer takes 0.1 s off a section, so a 2.0 s card passes 2.1 to get up to 2.0 back.
  a.segment = szenen::Segment{0.0, dauer_s + TITEL_NACHLAUF_S};
  a.resolution = std::nullopt;
  a.ui_scale = vorbereitung.ui_scale;
  a.eingang = "[vq]";
  a.show = Anzeige{.logos = false, .score = false, .clock = false};
  a.titel = vorbereitung.titel;
  return build_segment_filter(a);
}

std::vector<std::string> titeltafel_befehl(const std::filesystem::path& ffmpeg, std::int64_t n, const szenen::Bruch& fps,
                                           long long breite, long long hoehe, const std::string& video_filter,
                                           const std::string& ton, const std::filesystem::path& ziel, int threads) {
  const AbschnittAngaben a{
      .ffmpeg = ffmpeg,
      .lavfi = "color=c=black:s=" + std::to_string(breite) + "x" + std::to_string(hoehe) + ":r=" + rate_text(fps),
      .k = 0,
      .n = n,
      .fps = fps,
      .video_filter = video_filter,
      .ton = ton,
      .ziel = ziel,
      .raster = Bildraster::konstant,
      .threads = threads,
  };
  return abschnitt_befehl(a);
}

}  // namespace fieldreel::render
