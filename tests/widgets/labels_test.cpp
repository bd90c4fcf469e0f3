// The kit's labels show names and messages from chats, which are outside text: markup in
// them is shown as written, never rendered.

#include "ui_kit/labels.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QLabel>

#include <functional>
#include <memory>

using namespace dovrin;

namespace {

struct LabelMaker {
    const char* name;
    std::function<QLabel*(const QString&)> make;
};
void PrintTo(const LabelMaker& m, std::ostream* os) { *os << m.name; }

class KitLabel : public ::testing::TestWithParam<LabelMaker> {};

TEST_P(KitLabel, ShowsMarkupAsWritten)
{
    const QString text = QStringLiteral("<b>Anna</b> &amp; <a href=\"https://example.com\">Ben</a>");
    std::unique_ptr<QLabel> label(GetParam().make(text));
    EXPECT_EQ(label->text(), text);
    label->setWordWrap(false);  // one line, to compare its width with the written text's
    // Rendered as markup, the tags would take no room and "&amp;" would shrink to "&".
    const double written = QFontMetricsF(label->font()).horizontalAdvance(text);
    EXPECT_GE(label->sizeHint().width(), int(written) - 1);
}

INSTANTIATE_TEST_SUITE_P(
    Makers, KitLabel,
    ::testing::Values(
        LabelMaker{"makeLabel",
                   [](const QString& t) { return ui_kit::makeLabel(t, 14, QFont::Normal, Qt::black); }},
        LabelMaker{"makeLabelWithFont", [](const QString& t) { return ui_kit::makeLabel(t, QFont(), Qt::black); }},
        LabelMaker{"wrappedLabel",
                   [](const QString& t) { return ui_kit::wrappedLabel(t, 14, QFont::Normal, Qt::black); }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
