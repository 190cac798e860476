/*
 * Reads an entry's data text into m_scene, builds widgets that show it, and keeps the two in step.
 * The constructor parses the text with scene::readScene; failing that, it keeps plain hex as the
 * user data. It then builds a size row, one row per relay up to scene::largeModule (each an
 * exclusive group of three state buttons), a user-data box with an optional capture button, a
 * length line and a preview, and finally calls showScene to push m_scene into the widgets. A state
 * click or a user-data change writes back into m_scene and calls showLength, which recomputes the
 * byte count, the fit, whether OK is enabled, and the preview. chooseRelays switches the module
 * size, and accept checks the text before closing.
 */
#include "app/SceneDialog.h"

#include "app/UserDialogs.h"
#include "app/WindowLayout.h"
#include "common/HexText.h"
#include "protocol/EntryEncoding.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The three states a relay can be given, as the usage page names them.
struct StateChoice
{
    // Also used as the button's id in its group, so idClicked hands back the state's value
    // directly.
    scene::RelayState state;
    const char16_t* caption;
    const char* name; // of its button, after "relay<n>"
};
const std::array<StateChoice, 3> stateChoices = {{
    {scene::RelayState::On, u"开", "On"},
    {scene::RelayState::Off, u"关", "Off"},
    {scene::RelayState::NoAction, u"不动作", "NoAction"},
}};

// A chosen state stands out; the colours are the window's olive.
const QString dialogStyle = QStringLiteral(R"(
QToolButton { border: 1px solid rgb(164, 185, 127); background: white; padding: 1px 6px; }
QToolButton:checked { background: rgb(143, 173, 87); color: white; }
)");
// Length line colour when the scene is over the advised size but can still be written.
const QString warningStyle = QStringLiteral("color: rgb(190, 100, 0);");
// Length line colour when the scene is too long to write at all; OK is then disabled.
const QString refusalStyle = QStringLiteral("color: rgb(210, 0, 0);");

} // namespace

SceneDialog::SceneDialog(int entry, const QString& dataText, int preferredRelays, Capture capture,
                         UserDialogs& dialogs, QWidget* parent)
    : QDialog(parent), m_dialogs(dialogs), m_capture(std::move(capture)), m_readText(dataText)
{
    setObjectName(QStringLiteral("sceneDialog"));
    setWindowTitle(QStringLiteral("编辑场景 - 第%1条").arg(entry));
    setStyleSheet(dialogStyle);

    // Where the text reads for both sizes, preferredRelays picks which one is used.
    if (const std::optional<scene::Scene> read = scene::readScene(dataText, preferredRelays)) {
        m_scene = *read;
    } else {
        // A trigger alone, taken from the bus or typed before, is kept as the user data.
        m_scene.relays =
            preferredRelays == scene::smallModule ? scene::smallModule : scene::largeModule;
        // Text that is not valid hex after stripping spaces leaves userData as the default
        // scene's.
        const QString digits = encoding::stripSpaces(dataText);
        if (encoding::validateHexText(digits) == encoding::verdictValid)
            m_scene.userData = digits;
    }

    auto* layout = new QVBoxLayout(this);
    // As large as its content: it shrinks with a module of 8 relays and grows back with 16.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(new QLabel(QStringLiteral("模块路数："), this));
    m_small = new QRadioButton(QStringLiteral("%1路").arg(scene::smallModule), this);
    m_small->setObjectName(QStringLiteral("relays8"));
    m_large = new QRadioButton(QStringLiteral("%1路").arg(scene::largeModule), this);
    m_large->setObjectName(QStringLiteral("relays16"));
    sizeRow->addWidget(m_small);
    sizeRow->addWidget(m_large);
    sizeRow->addStretch();
    layout->addLayout(sizeRow);
    // clicked fires only on a user click, so showScene's setChecked calls do not re-enter
    // chooseRelays.
    connect(m_small, &QRadioButton::clicked, this, [this] { chooseRelays(scene::smallModule); });
    connect(m_large, &QRadioButton::clicked, this, [this] { chooseRelays(scene::largeModule); });

    auto* grid = new QWidget(this);
    buildRelays(grid);
    layout->addWidget(grid);

    auto* dataRow = new QHBoxLayout;
    dataRow->addWidget(new QLabel(QStringLiteral("用户数据："), this));
    m_userData = makeUpperCaseEdit(this, QStringLiteral("userData"), QRect());
    // Lets eventFilter see the capture key pressed in this box.
    m_userData->installEventFilter(this);
    dataRow->addWidget(m_userData, 1);
    auto* captureButton = new QPushButton(QStringLiteral("从总线捕获 (F7)"), this);
    captureButton->setObjectName(QStringLiteral("captureButton"));
    // Without this, Enter in the dialog could press the capture button instead of OK.
    captureButton->setAutoDefault(false);
    // An empty Capture hides the button; eventFilter ignores the key in that case too.
    captureButton->setVisible(bool(m_capture));
    connect(captureButton, &QPushButton::clicked, this, [this] {
        m_userData->setFocus(Qt::OtherFocusReason);
        m_capture(m_userData);
    });
    dataRow->addWidget(captureButton);
    layout->addLayout(dataRow);
    // textEdited fires only on typing, not on setText, so showScene filling the box does not count
    // as an edit.
    connect(m_userData, &QLineEdit::textEdited, this, [this] { m_edited = true; });
    // textChanged fires for both typing and setText, so m_scene.userData always follows the box,
    // stored without spaces.
    connect(m_userData, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_scene.userData = encoding::stripSpaces(text);
        showLength();
    });

    auto* rule = new QLabel(instructionLengthRule(), this);
    rule->setObjectName(QStringLiteral("lengthRule"));
    layout->addWidget(rule);
    m_length = new QLabel(this);
    m_length->setObjectName(QStringLiteral("lengthLabel"));
    layout->addWidget(m_length);
    m_preview = new QLabel(this);
    m_preview->setObjectName(QStringLiteral("preview"));
    m_preview->setWordWrap(true);
    // The preview can be selected with the mouse, so the text to be written can be copied.
    m_preview->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_preview);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_ok->setText(QStringLiteral("确定"));
    m_ok->setDefault(true);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &SceneDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SceneDialog::reject);
    layout->addWidget(buttons);

    // Must come after every widget exists, since it touches the radio buttons, rows, user-data box
    // and labels.
    showScene();
}

void SceneDialog::buildRelays(QWidget* grid)
{
    // Relays 1..8 in the first column, 9..16 in the second, which a small module hides.
    auto* columns = new QGridLayout(grid);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setHorizontalSpacing(24);
    for (int relay = 1; relay <= scene::largeModule; ++relay) {
        auto* row = new QWidget(grid);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(2);
        auto* label = new QLabel(QStringLiteral("第%1路").arg(relay), row);
        // Every label is as wide as the widest one, so the buttons line up down each column.
        label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("第16路")));
        rowLayout->addWidget(label);
        auto* group = new QButtonGroup(row);
        group->setExclusive(true);
        for (const StateChoice& choice : stateChoices) {
            auto* button = new QToolButton(row);
            button->setObjectName(
                QStringLiteral("relay%1%2").arg(relay).arg(QLatin1String(choice.name)));
            button->setText(QString::fromUtf16(choice.caption));
            // The tooltip shows the byte written for this state, as a hex pair.
            button->setToolTip(QString::fromLatin1(encoding::byteToHexPair(int(choice.state))));
            button->setCheckable(true);
            button->setFocusPolicy(Qt::StrongFocus);
            group->addButton(button, int(choice.state));
            rowLayout->addWidget(button);
        }
        rowLayout->addStretch();
        // idClicked comes only from user clicks, so marking the scene edited here never fires
        // while showScene sets the buttons.
        connect(group, &QButtonGroup::idClicked, this, [this, relay](int id) {
            m_scene.states[std::size_t(relay - 1)] = scene::RelayState(id);
            m_edited = true;
            showLength();
        });
        // Relays are laid out column by column, e.g. relay 11 with a small size of 8 goes to
        // column 1, row 2.
        const int column = (relay - 1) / scene::smallModule;
        columns->addWidget(row, (relay - 1) % scene::smallModule, column);
        m_states[std::size_t(relay - 1)] = group;
        m_rows[std::size_t(relay - 1)] = row;
    }
}

void SceneDialog::showScene()
{
    m_small->setChecked(m_scene.relays == scene::smallModule);
    m_large->setChecked(m_scene.relays == scene::largeModule);
    for (int i = 0; i < scene::largeModule; ++i) {
        // Rows above the module's size are hidden, but their states stay in m_scene.states.
        m_rows[std::size_t(i)]->setVisible(i < m_scene.relays);
        m_states[std::size_t(i)]->button(int(m_scene.states[std::size_t(i)]))->setChecked(true);
    }
    // Setting the text runs the textChanged handler, which stores the stripped text back into
    // m_scene.userData.
    m_userData->setText(spacedHexText(m_scene.userData));
    // Needed even after setText: textChanged does not fire when the text is unchanged.
    showLength();
}

void SceneDialog::chooseRelays(int relays)
{
    if (relays == m_scene.relays)
        return;
    // Untouched, the text is read again for the other size: where both could be read, the
    // bytes after eight states are the next eight states, or the start of the user data.
    const std::optional<scene::Scene> reread =
        m_edited ? std::nullopt : scene::readSceneOf(m_readText, relays);
    if (reread)
        m_scene = *reread;
    else
        m_scene.relays = relays;
    showScene();
    emit relaysChosen(relays);
}

QString SceneDialog::userDataText() const
{
    return m_userData->text();
}

void SceneDialog::showLength()
{
    // The byte count is the relay states plus the user data, e.g. 8 relays and 3 data bytes show
    // "11 … 8 + 3".
    const int bytes = m_scene.byteCount();
    QString text = QStringLiteral("长度：%1 字节（继电器状态 %2 + 用户数据 %3）")
                       .arg(bytes)
                       .arg(m_scene.relays)
                       .arg(bytes - m_scene.relays);
    const scene::Fit fit = scene::fitOf(m_scene);
    if (fit == scene::Fit::OverAdvised)
        text += QStringLiteral("，超过%1字节，模块可能无法执行").arg(scene::advisedBytes);
    else if (fit == scene::Fit::TooLong)
        text += QStringLiteral("，超过数据框最多的%1字节，不能写入").arg(scene::maxBytes);
    m_length->setText(text);
    m_length->setStyleSheet(fit == scene::Fit::Fits          ? QString()
                            : fit == scene::Fit::OverAdvised ? warningStyle
                                                             : refusalStyle);
    // Over the advised size only warns; only TooLong blocks OK.
    m_ok->setEnabled(fit != scene::Fit::TooLong);
    m_preview->setText(QStringLiteral("将写入：") + dataText());
}

void SceneDialog::accept()
{
    // accept can be reached without the OK button, so the length is checked again here.
    if (scene::fitOf(m_scene) == scene::Fit::TooLong)
        return;
    // The user data as typed first, so that the message shows what is to be corrected.
    QString problem = encoding::dataTextProblem(m_userData->text());
    if (problem.isEmpty())
        problem = encoding::dataTextProblem(dataText());
    if (!problem.isEmpty()) {
        // The answer is not used; the dialog stays open either way, with the user data selected
        // for correction.
        m_dialogs.showMessage(problem, UserDialogs::infoCaption, true);
        m_userData->setFocus(Qt::OtherFocusReason);
        m_userData->selectAll();
        return;
    }
    QDialog::accept();
}

bool SceneDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Only the first key of captureKey is compared, and only while a Capture is set.
    if (watched == m_userData && event->type() == QEvent::KeyPress && m_capture &&
        static_cast<QKeyEvent*>(event)->keyCombination() == captureKey[0]) {
        m_capture(m_userData);
        // Consumes the key, so the box does not also receive it.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
