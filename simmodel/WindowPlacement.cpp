/*
 * Computes the module window's frame from the screen's available area, assuming the tool's window
 * sits centred in it, and turns a COM link name into the window's place in the cascade.
 */
#include "simmodel/WindowPlacement.h"

#include "common/ToolWindow.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace placement {

QRect moduleWindow(const QRect& available, const QSize& preferred, const QSize& minimum, int index)
{
    const QRect tool(available.left() + (available.width() - toolWindowSize.width()) / 2,
                     available.top() + (available.height() - toolWindowSize.height()) / 2,
                     toolWindowSize.width(), toolWindowSize.height());
    // Pixels between the tool window's right edge and the area's right edge; negative when the
    // tool is wider than the area.
    const int roomBeside = available.right() - tool.right();
    int width = std::min(preferred.width(), available.width());
    if (roomBeside >= minimum.width())
        width = std::min(width, roomBeside);
    const int height = std::min(preferred.height(), available.height());

    // The steps that fit before the window would leave the area; then the cascade restarts.
    const int stepsDown = std::max(0, available.height() - std::max(minimum.height(), height / 2));
    const int stepsLeft = std::max(0, available.width() - width);
    // Example: area 1920×1040, width 600, height 1000, minimum height 300 gives stepsDown 1040 −
    // 500 = 540 and stepsLeft 1320, so 540 / 32 + 1 = 17 places; index 17 wraps back to 0.
    const int steps = std::min(stepsDown, stepsLeft) / cascadeStep + 1;
    const int step = std::max(0, index) % steps;

    const int top = available.top() + step * cascadeStep;
    // The height is cut so that the bottom never passes the area's bottom edge at deeper steps.
    const int shownHeight = std::min(height, available.bottom() + 1 - top);
    const int left = available.right() + 1 - width - step * cascadeStep;
    return QRect(left, top, width, shownHeight);
}

int indexOfLink(const QString& linkPath)
{
    static const QRegularExpression trailingNumber(QStringLiteral("([0-9]+)$"));
    const QRegularExpressionMatch match = trailingNumber.match(QFileInfo(linkPath).fileName());
    if (!match.hasMatch())
        return 0;
    bool ok = false;
    const int number = match.captured(1).toInt(&ok);
    // COM150 gives 99, the cap; COM0 or a number too large for int gives 0.
    return ok && number > 0 ? std::min(number - 1, 99) : 0;
}

} // namespace placement
