/*
 * Renders benchmark results into a PNG bar chart. casesOf and the path loop fix the row groups and
 * the bar slots within them, font metrics size the label column, and decades fixes a logarithmic
 * time axis. DrawLoadChart then paints the title, legend, grid and, for each case, bars or status
 * text onto a QImage before saving it. The image width is fixed and its height follows from the
 * number of cases and shown paths. The helpers hold no state; the painter's pen and font are set
 * before each drawing step that depends on them.
 */
#include "load_chart.h"

#include "platform/errors.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <cmath>

namespace bench {

namespace {

// Pixel layout: the image is always Width wide, and one case group takes BarHeight per shown path
// plus GroupGap.
constexpr int Width = 1400;
constexpr int LabelMargin = 24;
constexpr int RightMargin = 110;
constexpr int TopMargin = 96;
constexpr int BottomMargin = 60;
constexpr int BarHeight = 15;
constexpr int GroupGap = 16;
constexpr int FontPixels = 14;

// One fixed color per path, shared by the legend swatches and the bars so they match; gray is only
// reached for a value outside the enum.
QColor pathColor(LoadPath path) {
    switch (path) {
    case LoadPath::Batched:
        return {31, 119, 180};
    case LoadPath::Literal:
        return {255, 127, 14};
    case LoadPath::Floor:
        return {44, 160, 44};
    }
    return Qt::gray;
}

// Fewer decimals as times grow, with English digit grouping above ten seconds: 1234.4 gives "1,234
// s", 12.34 gives "12 s", 2.54 gives "2.5 s" and 0.054 gives "0.05 s".
QString secondsText(double seconds) {
    if (seconds >= 10) {
        return QLocale(QLocale::English).toString(seconds, 'f', 0) + QStringLiteral(" s");
    }
    return QString::number(seconds, 'f', seconds >= 1 ? 1 : 2) + QStringLiteral(" s");
}

// The cases in the order they first appear.
QList<LoadCase> casesOf(const QList<PathResult>& results) {
    // Uses the defaulted LoadCase equality, so cases differing only in table kind or delay form
    // separate groups.
    QList<LoadCase> cases;
    for (const PathResult& result : results) {
        if (!cases.contains(result.loadCase)) {
            cases.append(result.loadCase);
        }
    }
    return cases;
}

// Whole decades around the measured times.
std::pair<int, int> decades(const QList<PathResult>& results) {
    // Starting at 1 and 10 makes every axis span at least 1 s to 10 s, even with no measured
    // result; zero or negative times are skipped because their logarithm is not finite. Example:
    // times from 0.3 s to 45 s give floor(log10 0.24) = -1 and ceil(log10 45) = 2, an axis from
    // 0.1 s to 100 s.
    double low = 1;
    double high = 10;
    for (const PathResult& result : results) {
        if (result.Measured() && result.seconds > 0) {
            low = std::min(low, result.seconds);
            high = std::max(high, result.seconds);
        }
    }
    // Some room left of the shortest bar, so that it never shrinks to nothing.
    return {static_cast<int>(std::floor(std::log10(low * 0.8))),
            static_cast<int>(std::ceil(std::log10(high)))};
}

} // namespace

void DrawLoadChart(const QList<PathResult>& results, const QString& fileName) {
    // Paths follow the order of AllPaths, keeping those with at least one result, so every group
    // has the same slots in the same order as the legend.
    const QList<LoadCase> cases = casesOf(results);
    QList<LoadPath> paths;
    for (const LoadPath path : AllPaths()) {
        for (const PathResult& result : results) {
            if (result.path == path && !paths.contains(path)) {
                paths.append(path);
            }
        }
    }
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(FontPixels);
    const QFontMetrics metrics(font);
    // The label column fits the longest case name plus LabelMargin on each side; the plot gets
    // what remains of Width after it and RightMargin, which leaves room for the time written after
    // the longest bar.
    int labelWidth = 0;
    for (const LoadCase& loadCase : cases) {
        labelWidth = std::max(labelWidth, metrics.horizontalAdvance(loadCase.Name()));
    }
    labelWidth += 2 * LabelMargin;
    const int groupHeight = static_cast<int>(paths.size()) * BarHeight + GroupGap;
    const int plotTop = TopMargin;
    const int plotHeight = static_cast<int>(cases.size()) * groupHeight;
    const int height = plotTop + plotHeight + BottomMargin;
    const int plotLeft = labelWidth;
    const int plotWidth = Width - labelWidth - RightMargin;
    const std::pair<int, int> range = decades(results);
    const int lowDecade = range.first;
    const int highDecade = range.second;
    // Maps seconds onto the log axis. With decades -1 and 2, 1 s gives share (0 + 1) / 3, a third
    // of plotWidth from plotLeft. highDecade is at least 1 and lowDecade at most -1, so the
    // divisor is never zero.
    const auto xOf = [&](double seconds) {
        const double share = (std::log10(seconds) - lowDecade) / (highDecade - lowDecade);
        return plotLeft + static_cast<int>(std::lround(share * plotWidth));
    };

    QImage image(Width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(font);

    // The title uses a larger bold font; the regular font is restored right after it for all other
    // text.
    QFont titleFont = font;
    titleFont.setPixelSize(FontPixels + 4);
    titleFont.setBold(true);
    painter.setFont(titleFont);
    painter.setPen(Qt::black);
    painter.drawText(QRect(0, 8, Width, 28), Qt::AlignHCenter | Qt::AlignVCenter,
                     QStringLiteral("attendance-loader: wall time of a whole load (log scale)"));
    painter.setFont(font);
    painter.drawText(QRect(0, 34, Width, 20), Qt::AlignHCenter | Qt::AlignVCenter,
                     QStringLiteral("N records on the terminal, E of them in TCHLOG before the "
                                    "load; +0.5 ms: added each way on the link to the server"));

    // The legend, under the title.
    int legendX = plotLeft;
    // Legend entries advance by a fixed 140 px, whatever the length of the path name.
    for (const LoadPath path : paths) {
        painter.fillRect(QRect(legendX, 62, 14, 14), pathColor(path));
        painter.drawText(QRect(legendX + 20, 56, 160, 26), Qt::AlignVCenter, PathName(path));
        legendX += 140;
    }

    // Grid: every decade, with 2 and 5 between.
    for (int decade = lowDecade; decade <= highDecade; ++decade) {
        // In the top decade only the line at 1 is drawn, since 2 and 5 would lie past the end of
        // the axis.
        for (const int step : {1, 2, 5}) {
            const double seconds = step * std::pow(10.0, decade);
            if (decade == highDecade && step > 1) {
                continue;
            }
            const int x = xOf(seconds);
            painter.setPen(QPen(step == 1 ? QColor(170, 170, 170) : QColor(225, 225, 225), 1));
            painter.drawLine(x, plotTop, x, plotTop + plotHeight);
            painter.setPen(Qt::black);
            // The 2 and 5 lines are labelled only when the axis spans three decades or fewer, so
            // labels do not crowd.
            if (step == 1 || highDecade - lowDecade <= 3) {
                painter.drawText(QRect(x - 40, plotTop + plotHeight + 4, 80, 20),
                                 Qt::AlignHCenter | Qt::AlignTop, secondsText(seconds));
            }
        }
    }
    painter.drawText(QRect(plotLeft, plotTop + plotHeight + 28, plotWidth, 22), Qt::AlignHCenter,
                     QStringLiteral("wall time of the process, seconds"));

    for (qsizetype index = 0; index < cases.size(); ++index) {
        const LoadCase& loadCase = cases.at(index);
        // Half of GroupGap goes above the bars, so the gap is split between neighbouring groups.
        const int top = plotTop + static_cast<int>(index) * groupHeight + GroupGap / 2;
        // Every other case on a tinted band, so a label is easily matched with its bars.
        if (index % 2 == 1) {
            // A nearly transparent black over the white background gives a light gray band
            // covering the whole group.
            painter.fillRect(QRect(0, top - GroupGap / 2, Width, groupHeight), QColor(0, 0, 0, 14));
        }
        painter.setPen(Qt::black);
        painter.drawText(
            QRect(LabelMargin / 2, top, labelWidth - LabelMargin, groupHeight - GroupGap),
            Qt::AlignRight | Qt::AlignVCenter, loadCase.Name());
        for (qsizetype slot = 0; slot < paths.size(); ++slot) {
            const int barTop = top + static_cast<int>(slot) * BarHeight;
            const QRect textBox(plotLeft + 6, barTop, plotWidth, BarHeight);
            // Scans all results for those of this case and this slot's path; a slot with none
            // stays empty.
            for (const PathResult& result : results) {
                if (!(result.loadCase == loadCase) || result.path != paths.at(slot)) {
                    continue;
                }
                if (result.Measured()) {
                    // A bar is at least 2 px wide, so a time at the very start of the axis still
                    // shows; its time is written just past its end.
                    const int right = std::max(plotLeft + 2, xOf(result.seconds));
                    painter.fillRect(QRect(plotLeft, barTop + 1, right - plotLeft, BarHeight - 2),
                                     pathColor(result.path));
                    painter.setPen(Qt::black);
                    painter.drawText(
                        QRect(right + 6, barTop - 2, RightMargin + plotWidth, BarHeight + 4),
                        Qt::AlignVCenter, secondsText(result.seconds));
                } else {
                    // Unmeasured runs get text in their slot instead of a bar: red for failed,
                    // dark gray for left out.
                    painter.setPen(result.status == PathResult::Status::Failed ? Qt::red
                                                                               : Qt::darkGray);
                    painter.drawText(textBox.adjusted(0, -2, 0, 2), Qt::AlignVCenter,
                                     PathName(result.path) + QStringLiteral(" ") +
                                         result.StatusName());
                }
            }
        }
    }
    // The axis line is drawn last so that the bands and bars do not cover it.
    painter.setPen(Qt::black);
    painter.drawLine(plotLeft, plotTop, plotLeft, plotTop + plotHeight);
    // Painting must be finished before the image is saved.
    painter.end();

    // The folder of the target file is made first; the result of mkpath is not checked, so a
    // folder that cannot be made surfaces as a failed save below.
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    if (!image.save(fileName, "PNG")) {
        throw platform::InputError(QStringLiteral("cannot write the chart %1").arg(fileName));
    }
}

} // namespace bench
