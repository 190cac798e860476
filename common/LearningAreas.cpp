/*
 * Holds the three learning areas' fixed description and builds each area's selector choices by
 * cutting one shared list to that area's number of choices.
 */
#include "common/LearningAreas.h"

#include <array>
#include <stdexcept>
#include <string>

namespace learning {

namespace {

// The feedback area gets 17 relay choices (no scene) and 2 function choices; the control areas get
// 18 and 5.
const std::array<Area, areaCount> areas = {{
    {1, sceneRelay + 1, sceneFunction + 1, u"控制学习区1", u"学习区指令1", u"学习区1继电器",
     u"学习区1状态"},
    {2, sceneRelay + 1, sceneFunction + 1, u"控制学习区2", u"学习区指令2", u"学习区2继电器",
     u"学习区2状态"},
    {3, relayCount + 1, functionOn + 1, u"状态反馈学习区", u"学习区指令3", u"反馈区继电器",
     u"反馈区状态"},
}};

} // namespace

const Area& area(int number)
{
    if (number < 1 || number > areaCount)
        throw std::out_of_range("no learning area " + std::to_string(number));
    return areas[std::size_t(number - 1)];
}

QStringList relayChoiceTexts(int areaNumber)
{
    QStringList texts{QStringLiteral("禁用")};
    for (int relay = 1; relay <= relayCount; ++relay)
        texts.append(QStringLiteral("第%1路").arg(relay));
    texts.append(QStringLiteral("场景"));
    // The full list has 18 texts, and area 3 keeps the first 17, which drops the scene choice. A
    // bad area number throws here through area().
    return texts.mid(0, area(areaNumber).relayChoices);
}

QStringList functionChoiceTexts(int areaNumber)
{
    const QStringList texts{QStringLiteral("关"), QStringLiteral("开"), QStringLiteral("翻转"),
                            QStringLiteral("点动"), QStringLiteral("场景")};
    return texts.mid(0, area(areaNumber).functionChoices);
}

} // namespace learning
