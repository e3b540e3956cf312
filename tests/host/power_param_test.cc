// Tests of the report parameters: TpqPowerParam, its items and controls.
#include "host/power_param.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/exceptions.h"

namespace {

using host::TpqPowerParam;

// A name of `count` characters, each `piece` (one or more bytes).
std::string NameOf(std::size_t count, const std::string& piece = "p") {
  // The count is of pieces, not bytes: 128 pieces of two bytes give a name 256 bytes long.
  std::string name;
  for (std::size_t k = 0; k < count; ++k) name += piece;
  return name;
}

// Lookups and writes find a name in any letter case, so the second write replaces the value of the
// existing item and the count stays 1. Writing the empty text keeps the item, though its value
// then reads like that of an unknown name.
TEST(HostPowerParam, ValuesByName) {
  TpqPowerParam params;
  EXPECT_EQ(params.GetValues("pEmpresa"), "") << "an unknown name reads as the empty text";
  EXPECT_EQ(params.Count(), 0) << "reading declares nothing";
  params.SetValues("pEmpresa", "1");
  EXPECT_EQ(params.Count(), 1);
  EXPECT_EQ(params.GetValues("pEmpresa"), "1");
  EXPECT_EQ(params.GetValues("PEMPRESA"), "1");
  EXPECT_EQ(params.GetValues("pempresa"), "1");
  params.SetValues("PEMPRESA", "2");
  EXPECT_EQ(params.Count(), 1) << "the same name in other letter case";
  EXPECT_EQ(params.GetValues("pEmpresa"), "2");
  EXPECT_EQ(params.Items(0).Name(), "pEmpresa") << "the name keeps its declared case";
  params.SetValues("pEmpresa", "");
  EXPECT_EQ(params.GetValues("pEmpresa"), "");
  // Only a-z fold: names with other letters stay distinct.
  params.SetValues("p\xC3\xA7", "lower");
  // These two names differ only in their last byte, A7 against 87, and neither byte is a letter
  // from a to z. Folding must therefore leave them as two items, while the leading p still matches
  // P in the read below.
  params.SetValues("p\xC3\x87", "upper");
  EXPECT_EQ(params.GetValues("p\xC3\xA7"), "lower");
  EXPECT_EQ(params.GetValues("P\xC3\x87"), "upper");
}

TEST(HostPowerParam, AddKeepsDeclarationOrderAndFindsExistingNames) {
  TpqPowerParam params;
  host::TpqParamItem& first = params.Add("pIdadeInicial");
  host::TpqParamItem& second = params.Add("pIdadeFinal");
  // Adding a name that exists returns the item already there, compared by address. That is why
  // four calls to Add and SetValues leave four names minus this repeat, three in all.
  EXPECT_EQ(&params.Add("PIDADEINICIAL"), &first);
  params.SetValues("pCabecalho", "x");
  ASSERT_EQ(params.Count(), 3);
  EXPECT_EQ(&params.Items(0), &first);
  EXPECT_EQ(&params.Items(1), &second);
  EXPECT_EQ(params.Items(2).Name(), "pCabecalho");
  EXPECT_EQ(params.Param("pidadefinal"), &second);
  EXPECT_EQ(params.Param("pOutro"), nullptr);
  EXPECT_EQ(params.Param(""), nullptr);
}

// The upper bound in the message is the count minus one, so a list with no items reports the range
// [0..-1]. The message is compared in full, hence the try block in place of EXPECT_THROW.
TEST(HostPowerParam, ItemsOutsideTheBoundsRaiseTheBoundsError) {
  struct Case {
    int declared;
    int index;
    const char* message;
  };
  const Case cases[] = {
      {2, 2, "Report parameter index 2 out of bounds [0..1]"},
      {2, -1, "Report parameter index -1 out of bounds [0..1]"},
      {0, 0, "Report parameter index 0 out of bounds [0..-1]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    TpqPowerParam params;
    for (int k = 0; k < c.declared; ++k) params.Add("p" + std::to_string(k));
    try {
      params.Items(c.index);
      ADD_FAILURE() << "no exception";
    } catch (const host::EVariantBoundsError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

// The limit counts characters, not bytes: 128 two-byte characters take 256 bytes and pass, while
// 129 one-byte characters fail.
TEST(HostPowerParam, NamesHoldUpTo128Characters) {
  struct Case {
    const char* what;
    bool valid;
    std::string name;
  };
  const Case cases[] = {
      {"one character", true, "p"},
      {"128 characters", true, NameOf(128)},
      {"129 characters", false, NameOf(129)},
      {"1000 characters", false, NameOf(1000)},
      {"empty", false, ""},
      {"128 two-byte characters", true, NameOf(128, "\xC3\xA7")},
      {"127 + one three-byte character", true, NameOf(127) + "\xE2\x82\xAC"},
      {"129 two-byte characters", false, NameOf(129, "\xC3\xA7")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TpqPowerParam params;
    if (c.valid) {
      EXPECT_NO_THROW(params.SetValues(c.name, "v"));
      EXPECT_EQ(params.GetValues(c.name), "v");
      EXPECT_NE(params.Param(c.name), nullptr);
      EXPECT_NO_THROW(params.EdFindFieldControl(c.name));
      EXPECT_NO_THROW(params.Add(c.name));
      // The first SetValues declared the name, and the calls after it must all find that same
      // item.
      EXPECT_EQ(params.Count(), 1);
    } else {
      // For an unusable name the writing calls raise and leave no item behind, while the reading
      // calls answer as they do for an unknown name, with the empty text or a null pointer.
      EXPECT_THROW(params.SetValues(c.name, "v"), host::Exception);
      EXPECT_THROW(params.Add(c.name), host::Exception);
      EXPECT_EQ(params.Count(), 0);
      EXPECT_EQ(params.GetValues(c.name), "");
      EXPECT_EQ(params.Param(c.name), nullptr);
    }
  }
}

// An item holds two separate texts, its value and that of its control: writing "5" to the value
// must leave "11" in the control. Both ways to reach the control must give the same object.
TEST(HostPowerParam, DialogControls) {
  TpqPowerParam params;
  params.Add("pIdadeInicial").Control().SetText("11");
  params.SetValues("pIdadeInicial", "5");
  EXPECT_EQ(params.EdFindFieldControl("PIDADEINICIAL").Text(), "11")
      << "the control's text is apart from the stored value";
  EXPECT_EQ(params.GetValues("pIdadeInicial"), "5");
  EXPECT_EQ(&params.EdFindFieldControl("pIdadeInicial"), &params.Param("pIdadeInicial")->Control());
  try {
    // Asking for the control of an undeclared name raises, and the message must contain that name
    // so the user can tell which one is absent.
    params.EdFindFieldControl("pIdadeFinal");
    ADD_FAILURE() << "no exception";
  } catch (const host::Exception& e) {
    EXPECT_NE(e.Message().find("pIdadeFinal"), std::string::npos) << e.Message();
  }
}

// A blank before the number is accepted but one after it is not. Text that is no whole number
// gives 0, and so does one too large for an int, while 2147483647, the largest int, is still read.
TEST(HostPowerParam, ControlGetAsIntegerIsStrToIntDefZero) {
  struct Case {
    const char* text;
    int expected;
  };
  const Case cases[] = {
      {"12", 12}, {"", 0},   {"abc", 0}, {" 7", 7},          {"7 ", 0},
      {"-3", -3}, {"+4", 4}, {"1.5", 0}, {"99999999999", 0}, {"2147483647", 2147483647},
  };
  // One control serves all the cases, so a result left over from the previous text would show, as
  // when "" follows "12".
  host::TFraControle control;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.text + "'");
    control.SetText(c.text);
    EXPECT_EQ(control.GetAsInteger(), c.expected);
  }
}

// The observer gets the name as the caller wrote it, so the second entry is "PA" although the item
// is declared as "pA". Reading, adding and a write refused for its empty name must leave no entry.
TEST(HostPowerParam, SetValuesObserverSeesEveryWrite) {
  TpqPowerParam params;
  std::vector<std::string> seen;
  params.SetOnSetValues([&seen](std::string_view name, std::string_view text) {
    // The views are copied into a string because they need not outlive the call.
    seen.push_back(std::string(name) + "=" + std::string(text));
  });
  params.SetValues("pA", "1");
  params.SetValues("PA", "2");
  params.GetValues("pA");
  params.Add("pB");
  EXPECT_THROW(params.SetValues("", "3"), host::Exception);
  EXPECT_EQ(seen, (std::vector<std::string>{"pA=1", "PA=2"}));
}

}  // namespace
