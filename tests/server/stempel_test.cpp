#include <gtest/gtest.h>

#include "server/http/stempel.hpp"

namespace fieldreel::http {
namespace {

struct StempelFall {
  const char* html;
  const char* version;
  const char* erwartet;
};

TEST(Stempel, Tabelle) {
  const StempelFall faelle[] = {
      {R"(<script src="app.js"></script>)", "2.008", R"(<script src="app.js?v=2.008"></script>)"},
      {R"(<link rel="stylesheet" href="css/main.css">)", "2.008", R"(<link rel="stylesheet" href="css/main.css?v=2.008">)"},
      {R"(<script type="module" src="mod.mjs"></script>)", "1", R"(<script type="module" src="mod.mjs?v=1"></script>)"},
      // Already with a query, a fragment, a scheme, protocol-relative, an anchor: unchanged.
      {R"(<script src="app.js?x=1"></script>)", "2", R"(<script src="app.js?x=1"></script>)"},
      {R"(<script src="app.js#a"></script>)", "2", R"(<script src="app.js#a"></script>)"},
      {R"(<script src="https://cdn.example/x.js"></script>)", "2", R"(<script src="https://cdn.example/x.js"></script>)"},
      {R"(<script src="//cdn.example/x.js"></script>)", "2", R"(<script src="//cdn.example/x.js"></script>)"},
      {R"(<link href="#x.css">)", "2", R"(<link href="#x.css">)"},
      // Not a script or link tag, other extensions, upper case: unchanged.
      {R"(<img src="a.png"><img src="a.js">)", "2", R"(<img src="a.png"><img src="a.js">)"},
      {R"(<script src="data.json"></script>)", "2", R"(<script src="data.json"></script>)"},
      {R"(<SCRIPT src="a.js"></SCRIPT>)", "2", R"(<SCRIPT src="a.js"></SCRIPT>)"},
      {R"(<script SRC="a.js"></script>)", "2", R"(<script SRC="a.js"></script>)"},
      {R"(<script src="a.JS"></script>)", "2", R"(<script src="a.JS"></script>)"},
      // "<scripts" has no word boundary after the tag name; "xsrc=" none before the attribute.
      {R"(<scripts src="a.js">)", "2", R"(<scripts src="a.js">)"},
      {R"(<script xsrc="a.js">)", "2", R"(<script xsrc="a.js">)"},
      // Spaces around "=" do not count; single quotes do not count.
      {R"(<script src = "a.js">)", "2", R"(<script src = "a.js">)"},
      {R"(<script src='a.js'>)", "2", R"(<script src='a.js'>)"},
      // The first qualifying attribute of a tag is stamped, once.
      {R"(<link href="https://x/y.css" href="b.css" href="c.css">)", "3", R"(<link href="https://x/y.css" href="b.css?v=3" href="c.css">)"},
      // Attributes after the tag's ">" belong to the text, not to the tag.
      {R"(<script defer>src="a.js"</script>)", "3", R"(<script defer>src="a.js"</script>)"},
      // Several tags, text around them kept byte for byte.
      {"a\n<script src=\"x.js\"></script>\n<link href=\"y.css\">\nz", "4",
       "a\n<script src=\"x.js?v=4\"></script>\n<link href=\"y.css?v=4\">\nz"},
      // Empty version and characters that must be encoded.
      {R"(<script src="a.js">)", "", R"(<script src="a.js?v=0">)"},
      {R"(<script src="a.js">)", "1.0 beta/2", R"(<script src="a.js?v=1.0%20beta%2F2">)"},
      {R"(<script src="a.js">)", "ä", R"(<script src="a.js?v=%C3%A4">)"},
      // A tag without an end is left alone.
      {R"(<script src="a.js")", "2", R"(<script src="a.js")"},
  };
  for (const auto& fall : faelle) {
    EXPECT_EQ(oberflaeche_mit_version(fall.html, fall.version), fall.erwartet) << fall.html << " / " << fall.version;
  }
}

TEST(Stempel, WertBehaeltNurSichereZeichen) {
  EXPECT_EQ(stempel_wert("2.008"), "2.008");
  EXPECT_EQ(stempel_wert("a_b-c~d"), "a_b-c~d");
  EXPECT_EQ(stempel_wert("x+y&z"), "x%2By%26z");
  EXPECT_EQ(stempel_wert(""), "0");
}

}  // namespace
}  // namespace fieldreel::http
