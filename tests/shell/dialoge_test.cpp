/*
 * Checks the video filter of the file dialog by asking GTK about single names, and the glob
 * patterns that accept both cases of a letter.
 */
#include "shell/dialoge.hpp"

#include <gtk/gtk.h>

#include <gtest/gtest.h>

namespace fieldreel::shell {
namespace {

// contains tells GTK which fields of info are filled; here only the display name is.
bool filter_nimmt(GtkFileFilter* filter, const char* name) {
  GtkFileFilterInfo info{};
  info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
  info.display_name = name;
  return gtk_file_filter_filter(filter, &info);
}

// Camera files in capitals must show in the dialog; other files must not.
TEST(Videofilter, NimmtJedeSchreibungDerVideoendungen) {
  GtkFileFilter* filter = videofilter_anlegen();
  // Takes over the floating reference, so the unref at the end frees the filter.
  g_object_ref_sink(filter);
  EXPECT_STREQ(gtk_file_filter_get_name(filter), "Videos (*.mp4;*.mov;*.mkv;*.avi;*.webm)");
  struct Fall {
    const char* name;
    bool ist_video;
  };
  const Fall faelle[] = {
      {"Spiel.MP4", true}, {"a.Mov", true},     {"x.webm", true},   {"Tor.mKv", true},   {"alt.AVI", true},
      {"x.txt", false},    {"mp4", false},      {"x.mp4.txt", false}, {"x.mp", false}, {"Spiel.MP4 ", false},
  };
  for (const auto& fall : faelle) EXPECT_EQ(filter_nimmt(filter, fall.name), fall.ist_video) << fall.name;
  g_object_unref(filter);
}

TEST(Videofilter, GlobJederSchreibung) {
  // Each letter becomes a pair, lower case first; the digit stays as it is.
  EXPECT_EQ(glob_jeder_schreibung("mp4"), "*.[mM][pP]4");
  EXPECT_EQ(glob_jeder_schreibung("WebM"), "*.[wW][eE][bB][mM]");
}

}  // namespace
}  // namespace fieldreel::shell
