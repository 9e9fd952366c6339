// GeoJSON read as it comes: the same polygons and messages as the whole-text
// reader, whatever the chunks the input arrives in, each feature handed on
// as soon as it ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "cli/readers.h"

namespace polytess::cli {
namespace {

// Holds stream_geojson to the results of read_polygons: both get the same document, and messages,
// polygon names, feature counts and coordinates are compared. Small builders put the documents
// together, stream() feeds them in through a ByteSource in chunks of a chosen size and keeps each
// ReadResult handed over, and joined() strings those together so that they compare with the single
// result of the whole-text reader. Fixed documents come first, then broken ones, then seeded
// random ones. The last two tests look at the hand-overs themselves: what each one holds, and that
// reading ends when the taker returns false.
const std::string square = "[[0,0],[4,0],[4,4],[0,4],[0,0]]";

// Both arguments go in as raw JSON, so a name must already be escaped. `coordinates` is a list of
// rings without the brackets around the list: square + ",[[1,1],...]" makes a polygon of two
// rings.
std::string feature(const std::string& name, const std::string& coordinates) {
  return R"({"type":"Feature","properties":{"name":")" + name +
         R"("},"geometry":{"type":"Polygon","coordinates":[)" + coordinates + "]}}";
}

std::string collection(const std::string& features) {
  return R"({"type":"FeatureCollection","features":[)" + features + "]}";
}

// 1e999 is past the largest double, about 1.8e308. Each such point ends its line, so the
// overflowing numbers all stand at different lines; two ordinary points close the list.
std::string many_overflows(int count) {
  std::string points;
  for (int i = 0; i < count; ++i) points += "[1e999,0],\n";
  return "[" + points + "[0,0],[1,1]]";
}

// Streams `text` in chunks of `chunk` bytes; each hand-over is kept.
std::vector<ReadResult> stream(const std::string& text, std::size_t chunk) {
  std::size_t at = 0;
  // Gives the least of the room offered, the chunk size and what is left. Once the text is used up
  // that is 0, which marks the end of the input, and any later call gives 0 again.
  const ByteSource source = [&](char* into, std::size_t size) {
    const std::size_t n = std::min({size, chunk, text.size() - at});
    std::copy_n(text.data() + at, n, into);
    at += n;
    return n;
  };
  std::vector<ReadResult> handed;
  // The result is moved out during the call, and returning true asks for the next one.
  stream_geojson(source, "in.json", [&](ReadResult& r) {
    handed.push_back(std::move(r));
    return true;
  });
  return handed;
}

// Keeps the order of the hand-overs, so comparing the joined result also checks that messages and
// polygons come in document order.
ReadResult joined(const std::vector<ReadResult>& parts) {
  ReadResult all;
  for (const ReadResult& r : parts) {
    all.polygons.insert(all.polygons.end(), r.polygons.begin(), r.polygons.end());
    all.diagnostics.insert(all.diagnostics.end(), r.diagnostics.begin(), r.diagnostics.end());
    all.features += r.features;
  }
  return all;
}

std::vector<std::string> messages(const ReadResult& r) {
  std::vector<std::string> out;
  for (const Diagnostic& d : r.diagnostics) out.push_back(d.message);
  return out;
}

// Joins id and place, so one comparison covers the name, the feature's number and its path in the
// document.
std::vector<std::string> names(const ReadResult& r) {
  std::vector<std::string> out;
  for (const Polygon& p : r.polygons) out.push_back(p.id + " @ " + p.place);
  return out;
}

TEST(StreamGeoJson, GivesWhatTheWholeTextReaderGives) {
  const std::vector<std::string> inputs = {
      collection(feature("a", square) + "," + feature("b", square + ",[[1,1],[1,2],[2,2],[1,1]]")),
      collection(feature("far", "[[0,0],[1e999,0],[1,1]]") + ",\n" + feature("near", square)),
      collection(feature("many", many_overflows(20)) + "," + feature("after", square)),
      // Digits enough to overflow without an exponent, and nearly enough.
      collection(feature("long", "[[0,0],[1" + std::string(400, '0') + ",0],[1,1]]") + "," +
                 feature("short", "[[0,0],[1" + std::string(290, '0') + ",0],[1,1]]")),
      collection(feature("bad", "[[0,0],[1,true],[1,1]]") + "," + R"({"type":"Feature",
          "properties":{},"geometry":null})" +
                 ",7," +
                 R"({"type":"Feature","geometry":{"type":"GeometryCollection","geometries":[
          {"type":"Point","coordinates":[0,0]},{"type":"MultiPolygon","coordinates":[[)" +
                 square + "],[" + square + "]]}]}}"),
      // "features" before "type": read at the end, with the same messages.
      R"({"features":[)" + feature("early", square) + R"(],"type":"FeatureCollection"})",
      R"({"type":"Feature","features":[1],"geometry":{"type":"Polygon","coordinates":[)" + square +
          "]}}",
      R"({"type":"Polygon","coordinates":[)" + square + "]}",
      R"({"type":"FeatureCollection","features":{}})",
      R"({"features":[]})",
      "\xEF\xBB\xBF" + collection(feature("marked", square)),
      "{\"type\":\"Polygon\",\n \"coordinates\": [[0,0],}",
      "{\"type\":\"Polygon\",\"coordinates\":[[[-1e999,1e999],[0,0],]]}",
      "{\"type\":\"Polygon\",\"coordinates\":" + many_overflows(20) + ",]}",
  };
  for (const std::string& text : inputs) {
    const ReadResult whole = read_polygons(text, "in.json");
    // Chunks of one byte break the input at every possible place, inside numbers, literals and the
    // byte order mark too. Chunks of 7 break it at shifting places, and 65536 is more than any of
    // these documents holds.
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{1} << 16}) {
      const ReadResult streamed = joined(stream(text, chunk));
      EXPECT_EQ(messages(streamed), messages(whole)) << text << "\nin chunks of " << chunk;
      EXPECT_EQ(names(streamed), names(whole)) << text;
      EXPECT_EQ(streamed.features, whole.features) << text;
      // Must stop the test when it fails: the loop below indexes the streamed polygons by the
      // count of the others.
      ASSERT_EQ(streamed.polygons.size(), whole.polygons.size());
      for (std::size_t i = 0; i < whole.polygons.size(); ++i) {
        EXPECT_EQ(streamed.polygons[i].rings.size(), whole.polygons[i].rings.size());
        for (std::size_t r = 0; r < whole.polygons[i].rings.size(); ++r) {
          const Ring& a = streamed.polygons[i].rings[r];
          const Ring& b = whole.polygons[i].rings[r];
          ASSERT_EQ(a.size(), b.size());
          // Compared with == and no tolerance: both readers have to turn the same digits into the
          // same double, however the digits were split between chunks.
          for (std::size_t k = 0; k < a.size(); ++k)
            EXPECT_TRUE(a[k].x == b[k].x && a[k].y == b[k].y);
        }
      }
    }
  }
}

// `count` features, one a line, about 100 bytes each.
std::string many_features(int count, const std::string& separator) {
  // The separator follows the comma: "\n" puts each feature on its own line, "" puts them all on
  // one. The index serves as the name, so a lost or repeated feature shows up in names().
  std::string text;
  for (int i = 0; i < count; ++i)
    text += (i ? "," + separator : "") + feature(std::to_string(i), square);
  return text;
}

// nested(2) is "[[]]": valid JSON of any depth, so that only the depth can be at fault.
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// On a broken document the stream hands on what the whole-text reader gives
// for the features that ended before the fault, then the whole-text reader's
// message for the fault itself: the same line, column and reason.
TEST(StreamGeoJson, NamesAFaultAsTheWholeTextReaderDoes) {
  // `before` is the inside of the features array, without its brackets. It is empty where no
  // feature is to be handed on ahead of the fault, be it that the fault comes first or that
  // "features" stands before "type" and has to wait for the end.
  struct Case {
    std::string name;
    std::string before;  // the features that end before the fault
    std::string text;
  };
  const std::string head = R"({"type":"FeatureCollection","features":[)";
  // The second feature is well-formed JSON with `true` in place of a number, so what precedes the
  // fault tests more than good polygons.
  const std::string two = feature("a", square) + ",\n" + feature("b", "[[0,0],[1,true],[1,1]]");
  const std::string big_lines = many_features(30000, "\n");
  const std::string big_line = many_features(30000, "");
  // Each text is wrong in one place, and the places vary: inside a feature, between features,
  // after the document, or at the top level. Several put the fault right beside an overflowing
  // number, where the message must still quote the input as written. The byte order mark case has
  // the bare element 1 as `before`, read without the mark, so the mark may not change the message
  // for that element.
  const std::vector<Case> cases = {
      {"cut inside a feature", two, head + two + ",\n" + feature("c", square).substr(0, 50)},
      {"cut after a comma", two, head + two + ",\n"},
      {"cut after the last feature", two, head + two + "]"},
      {"bad token inside a feature", two,
       head + two + ",\n" + R"({"type":"Feature","geometry":{"type":"Polygon",
          "coordinates":[[[0,0],[1,x],[1,1]]]}}]})"},
      {"a fault just after an overflowing number", two,
       head + two + ",\n" + R"({"type":"Feature","geometry":{"type":"Polygon",
          "coordinates":[[[0,0],[1e999.,0],[1,1]]]}}]})"},
      {"a fault just before an overflowing number", two,
       head + two + ",\n" + R"({"type":"Feature","geometry":{"type":"Polygon",
          "coordinates":[[[0,0],f1e999,[1,1]]]}}]})"},
      {"an overflowing number for a key", two, head + two + ",\n{\n 1e999 :1}]}"},
      {"an overflowing number out of place", two, head + two + ",\n[2.5 1e999]]}"},
      {"overflow past the marked ones", two,
       head + two + ",\n" + R"({"type":"Feature","geometry":{"type":"Polygon","coordinates":[)" +
           many_overflows(20) + "]}}]}"},
      {"nested too deep inside a feature", two,
       head + two + ",\n" + R"({"type":"Feature","geometry":{"type":"Polygon","coordinates":)" +
           nested(1200) + "}}]}"},
      {"junk after the document", two, head + two + "]}\n  x"},
      {"second document", two, head + two + "]}{}"},
      {"missing comma at the top", "", R"({"type":"FeatureCollection" "features":[)" + two + "]}"},
      {"bad token at the top", "",
       std::string("{\"type\":\"FeatureCollection\",\n \"bbox\": [0,0,1,nul],") +
           R"("features":[)" + two + "]}"},
      {"nested too deep at the top", "",
       R"({"type":"FeatureCollection","x":)" + nested(1001) + R"(,"features":[)" + two + "]}"},
      {"features before type", "",
       R"({"features":[)" + two + ",\n" + feature("c", "[[0,0]") + "]}"},
      {"byte order mark", "1", "\xEF\xBB\xBF" + head + "1,]}"},
      {"fault past a megabyte of lines", big_lines,
       head + big_lines + ",\n" + feature("c", "[[0,0],[1,0],[1,1],]")},
      {"fault past a megabyte on one line", big_line,
       head + big_line + "," + feature("c", "[[0,0],[1,0],[1,1],]")},
  };
  for (const Case& c : cases) {
    // Closing the array after `before` makes a sound document, and the whole-text reader's result
    // for it is what the stream should have handed on by the time it meets the fault.
    const ReadResult kept =
        c.before.empty() ? ReadResult{} : read_polygons(head + c.before + "]}", "in.json");
    // For the broken text the whole-text reader gives no polygons and a single message. The
    // assertions below make sure of that before diagnostics[0] is used as the expected last
    // message.
    const ReadResult fault = read_polygons(c.text, "in.json");
    ASSERT_EQ(fault.polygons.size(), 0u) << c.name;
    ASSERT_EQ(fault.diagnostics.size(), 1u) << c.name;
    std::vector<std::string> expected = messages(kept);
    expected.push_back(fault.diagnostics[0].message);
    // Texts over 1048576 bytes are read in chunks of 4096 instead of 1, which spares millions of
    // one-byte reads.
    const bool big = c.text.size() > (1 << 20);
    for (const std::size_t chunk :
         {std::size_t{big ? 4096u : 1u}, std::size_t{7}, std::size_t{1} << 16}) {
      const ReadResult streamed = joined(stream(c.text, chunk));
      EXPECT_EQ(messages(streamed), expected) << c.name << " in chunks of " << chunk;
      EXPECT_EQ(names(streamed), names(kept)) << c.name << " in chunks of " << chunk;
    }
  }
}

// A FeatureCollection of a few random features: names with escapes,
// coordinates of every size (some overflowing), random blank space.
std::string random_collection(std::mt19937& rng) {
  // Gives 0 to n - 1; n must be above 0. The sequence of std::mt19937 is fixed by the standard, so
  // the numbers drawn for a seed do not depend on the library, as those of a
  // std::uniform_int_distribution may.
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const auto blank = [&] {
    // The empty string is listed twice, so a third of the picks add no space.
    static const std::vector<std::string> blanks = {"", "", " ", "\n", "\n  ", "\t"};
    return blanks[static_cast<std::size_t>(pick(static_cast<int>(blanks.size())))];
  };
  const auto number = [&] {
    // 1e999 overflows a double; the last one has 30 digits, too many for a 64-bit integer but well
    // within a double's range.
    static const std::vector<std::string> numbers = {
        "0", "-1", "2.5", "1e3", "-0.125e-2", "1e999", "123456789012345678901234567890"};
    return numbers[static_cast<std::size_t>(pick(static_cast<int>(numbers.size())))];
  };
  // These are JSON source, with the backslashes still in them. The brackets and braces in the last
  // two stand inside a string and must not count as nesting.
  static const std::vector<std::string> names = {"a", "b \\\"q\\\"", "\\u00e9t\\u00e9", "[x]",
                                                 "{y}"};
  std::string text = "{" + blank() + R"("type":"FeatureCollection",)" + blank() + R"("features":[)";
  const int features = 1 + pick(6);
  for (int f = 0; f < features; ++f) {
    text += (f ? "," : "") + blank() + R"({"type":"Feature","properties":{"name":")" +
            names[static_cast<std::size_t>(pick(static_cast<int>(names.size())))] +
            R"("},"geometry":{"type":"Polygon","coordinates":[[)";
    // 3 to 7 points; no copy of the first is added to close the ring.
    const int points = 3 + pick(5);
    for (int k = 0; k < points; ++k)
      text += std::string(k ? "," : "") + "[" + number() + "," + blank() + number() + "]";
    text += "]]}}";
  }
  return text + blank() + "]}" + blank();
}

// One random change: a cut, a character replaced, put in or taken out.
std::string mutated(std::string text, std::mt19937& rng) {
  // JSON punctuation, digits, letters found in numbers and literals, a control character, and
  // 0xC3, which begins a two-byte UTF-8 sequence and is invalid alone.
  static const std::string characters = "{}[],:\"\\ \n0123456789.-eE+atrufnl\x01\xC3";
  // May equal the size, one past the last character. A cut or an insertion is fine there, while
  // replacing and erasing check for it first.
  const std::size_t at = rng() % (text.size() + 1);
  const char c = characters[rng() % characters.size()];
  switch (rng() % 5) {
    case 0:
      // About one document in five stays whole, so readable input is compared as well.
      return text;
    case 1:
      return text.substr(0, at);
    case 2:
      if (at < text.size()) text[at] = c;
      return text;
    case 3:
      return text.insert(at, 1, c);
    default:
      if (at < text.size()) text.erase(at, 1);
      return text;
  }
}

// Seeded random documents, most of them broken: in any chunks, the stream
// gives what the whole-text reader gives for a document it can read, and
// ends with the same message for one it cannot. Neither quotes the mark a
// number too large for a double is read under.
TEST(StreamGeoJson, AgreesWithTheWholeTextReaderOnRandomDocuments) {
  for (unsigned seed = 1; seed <= 3000; ++seed) {
    // A fresh generator for each document: the seed in a failure message is enough to make that
    // document again, without running those before it.
    std::mt19937 rng(seed);
    const std::string text = mutated(random_collection(rng), rng);
    // What does not start as an object goes to the other readers.
    if (text.find_first_not_of(" \t\n") == std::string::npos ||
        text[text.find_first_not_of(" \t\n")] != '{')
      continue;
    const ReadResult whole = read_polygons(text, "in.json");
    for (const std::string& m : messages(whole))
      EXPECT_EQ(m.find("u0001overflow"), std::string::npos) << "seed " << seed << "\n" << m;
    // Tells a document that cannot be parsed from one that parses but has messages about its
    // content; the two are compared differently below.
    const bool malformed = whole.diagnostics.size() == 1 &&
                           whole.diagnostics[0].message.find("malformed JSON") != std::string::npos;
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{1} << 16}) {
      const ReadResult streamed = joined(stream(text, chunk));
      if (malformed) {
        // back() on an empty vector is undefined, so a stream without any message must end the
        // test here.
        ASSERT_FALSE(streamed.diagnostics.empty()) << "seed " << seed << "\n" << text;
        // Only the last message is compared: the stream may already have handed on features, with
        // messages of their own, before it reached the fault, while the whole-text reader reports
        // the fault alone.
        EXPECT_EQ(streamed.diagnostics.back().message, whole.diagnostics[0].message)
            << "seed " << seed << ", chunks of " << chunk << "\n"
            << text;
      } else {
        EXPECT_EQ(messages(streamed), messages(whole))
            << "seed " << seed << ", chunks of " << chunk << "\n"
            << text;
        EXPECT_EQ(names(streamed), names(whole)) << "seed " << seed << "\n" << text;
      }
    }
  }
}

TEST(StreamGeoJson, HandsEachFeatureOnAsItEndsAndKeepsThoseBeforeAFault) {
  const std::string text = R"({"type":"FeatureCollection","features":[)" + feature("a", square) +
                           ",\n" + feature("b", square) + ",\n" + feature("c", "[[0,0],[1,0]");
  const std::vector<ReadResult> handed = stream(text, 5);
  // Two finished features and the fault, one hand-over each; the indexing below relies on this
  // count.
  ASSERT_EQ(handed.size(), 3u);
  // The number in the place counts from 1, the index in the path from 0.
  EXPECT_EQ(names(handed[0]),
            std::vector<std::string>{"a @ feature 1 \"a\" at /features/0/geometry/coordinates"});
  EXPECT_EQ(names(handed[1]),
            std::vector<std::string>{"b @ feature 2 \"b\" at /features/1/geometry/coordinates"});
  ASSERT_EQ(handed[2].diagnostics.size(), 1u);
  EXPECT_TRUE(handed[2].polygons.empty());
  EXPECT_EQ(handed[2].diagnostics[0].message.find("in.json: line 3, column "), 0u)
      << handed[2].diagnostics[0].message;
  EXPECT_NE(handed[2].diagnostics[0].message.find("malformed JSON"), std::string::npos);
}

TEST(StreamGeoJson, StopsWhenTheTakerSaysSo) {
  std::string features = feature("0", square);
  for (int i = 1; i < 50; ++i) features += "," + feature(std::to_string(i), square);
  const std::string text = collection(features);
  std::size_t at = 0, calls = 0;
  const ByteSource source = [&](char* into, std::size_t size) {
    // At most 64 bytes a call, so `at` shows closely how much input the reader had asked for when
    // it stopped.
    const std::size_t n = std::min({size, std::size_t{64}, text.size() - at});
    std::copy_n(text.data() + at, n, into);
    at += n;
    return n;
  };
  // True for the first two calls, false for the third, after which no further call may come.
  stream_geojson(source, "in.json", [&](ReadResult&) { return ++calls < 3; });
  EXPECT_EQ(calls, 3u);
  // Three features end within about 400 of some 6000 bytes. Half the text leaves room for reading
  // ahead but fails a reader that goes on to the end.
  EXPECT_LT(at, text.size() / 2);
}

}  // namespace
}  // namespace polytess::cli
