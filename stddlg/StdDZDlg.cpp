// The standard settings dialog: thirteen start criteria applied to the AC channels of the
// ticked voltage and current objects.
#include "stddlg/StdDZDlg.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include <qb3fdz/fdzfile.h>
#include <qb3fdz/text.h>

#include "resources/Images.h"
#include "ui/Fonts.h"
#include "ui/MessageBox.h"
#include "ui/QtText.h"

namespace qb3fdz::stddlg {
namespace {

constexpr int kVoltageCount = 7;   // criteria 0..6 are the voltage group
constexpr int kMaxAcEntries = 96;  // AC entries of the settings record

// A row's position is the criterion's index in StdChoice and in the dialog's arrays. The voltage
// or current group is chosen by that position, not by objectType, so a row must stay on its own
// side of kVoltageCount. The second row, for example, serves codes 1 to 3 and uses bit 2: mask
// 0x0004 and value fVal[2].
constexpr StdCriterion kCriteria[kCriterionCount] = {
    {"相电压突变量启动定值(V)", 6199, 6200, 5.0f, 1, {1, 2, 3}, 0, Range::StepToFull},
    {"相电压低越限启动定值(V)", 6202, 6208, 40.0f, 1, {1, 2, 3}, 2, Range::Limit12To90},
    {"零序电压突变量启动定值(V)", 6201, 6207, 3.0f, 1, {4, 0, 0}, 0, Range::StepToFull},
    {"零序电压高越限启动定值(V)", 6203, 6209, 10.0f, 1, {4, 0, 0}, 1, Range::StepTo90},
    {"电压正序高越限启动定值(V)", 6204, 6210, 70.0f, 1, {1, 2, 3}, 5, Range::Limit12To90},
    {"电压正序低越限启动定值(V)", 6205, 6211, 40.0f, 1, {1, 2, 3}, 6, Range::Limit12To90},
    {"电压负序越限启动定值(V)", 6206, 6212, 6.0f, 1, {1, 2, 3}, 7, Range::StepTo90},
    {"相电流突变量启动定值(A)", 6213, 6214, 0.5f, 2, {5, 6, 7}, 0, Range::StepToFull},
    {"相电流高越限启动定值(A)", 6215, 6216, 5.5f, 2, {5, 6, 7}, 1, Range::StepTo90},
    {"相电流变差启动定值(%)", 6217, 6218, 20.0f, 2, {5, 6, 7}, 4, Range::Percent},
    {"零序电流高越限启动定值(A)", 6219, 6220, 0.5f, 2, {8, 0, 0}, 1, Range::StepTo90},
    {"零序电流变差启动定值(%)", 6221, 6222, 20.0f, 2, {8, 0, 0}, 4, Range::Percent},
    {"电流负序越限启动定值(A)", 6223, 6224, 0.5f, 2, {5, 6, 7}, 7, Range::StepTo90},
};

}  // namespace

// An index outside the table gives the nearest row: -1 gives row 0 and 20 gives row 12.
const StdCriterion& Criterion(int index) { return kCriteria[std::clamp(index, 0, kCriterionCount - 1)]; }

// Code 0 is refused first because 0 also pads the unused places in codes; the search would
// otherwise match the padding of a row such as {4, 0, 0}.
bool AppliesToCode(int index, BYTE code) {
    if (index < 0 || index >= kCriterionCount || code == 0) return false;
    const BYTE* codes = kCriteria[index].codes;
    return std::find(codes, codes + 3, code) != codes + 3;
}

// With range 100 and adFull 2000 the step bound is 5 * 100 / 2000 = 0.25, so StepToFull takes
// values between 0.25 and 100, StepTo90 between 0.25 and 90, and Limit12To90 between 12 and 90.
// The bounds themselves are refused. A zero or negative range leaves no value between its bounds.
bool ValueAccepted(int index, double v, double range, DWORD adFull) {
    if (index < 0 || index >= kCriterionCount || !std::isfinite(v)) return false;
    const Range kind = kCriteria[index].range;
    // Percent depends on neither the range nor adFull, so it is decided before those two are
    // checked.
    if (kind == Range::Percent) return 1.0 < v && v < 100.0;
    // Without a full-scale code or a usable range no bound can be formed: nothing passes.
    if (!std::isfinite(range) || (adFull == 0 && kind != Range::Limit12To90)) return false;
    switch (kind) {
    case Range::StepToFull: return 5.0 * range / adFull < v && v < range;
    case Range::StepTo90: return 5.0 * range / adFull < v && v < 0.9 * range;
    case Range::Limit12To90: return 0.12 * range < v && v < 0.9 * range;
    default: return false;
    }
}

StdChoice DefaultChoice() {
    StdChoice choice;
    for (int c = 0; c < kCriterionCount; ++c) choice.value[c] = kCriteria[c].defaultValue;
    return choice;
}

// Writes straight into the file's record, one channel at a time. For a type 1 object, a channel
// with code 4 can take criteria 2 and 3. If both are ticked, available and accepted, bits 0 and 1
// of MSKB are set, fVal[0] and fVal[1] are stored, and the result grows by 2. An ID listed twice
// stores the same values again and is counted again.
int ApplyStandardSettings(CQB3FDZFile* file, const StdChoice& choice, const std::vector<DWORD>& objectIds) {
    if (!file) return 0;
    QB3_FDZ* rec = file->FDZFile();
    CSCFFile* cfg = file->SCFFile();
    if (!rec || !cfg || !cfg->GetHead()) return 0;
    const DWORD adFull = cfg->GetHead()->dwADFull;
    // The channel number also indexes rec->AC, so a configuration with 120 channels is handled
    // only up to entry 95.
    const int channels = std::min<int>(cfg->GetCount(3), kMaxAcEntries);
    int stored = 0;
    for (const DWORD id : objectIds) {
        UNIT2_STRUCT unit;
        if (!cfg->GetUnit(id, unit)) continue;   // the object is gone
        if (unit.type != 1 && unit.type != 2) continue;
        const int first = unit.type == 1 ? 0 : kVoltageCount;
        const int last = unit.type == 1 ? kVoltageCount : kCriterionCount;
        for (int i = 0; i < channels; ++i) {
            const CHNL_STRUCT* source = cfg->GetAChnl(i);
            if (!source) continue;
            CHNL_STRUCT ch;
            std::memcpy(&ch, source, sizeof ch);
            if (!ch.bUsed || ch.dwUnit2 != unit.ID) continue;
            // The criteria work on a local copy, which goes back to the record only when at least
            // one of them stored a value.
            FDZ_AC_STRUCT ac;
            std::memcpy(&ac, &rec->AC[i], sizeof ac);
            bool changed = false;
            for (int c = first; c < last; ++c) {
                const StdCriterion& k = kCriteria[c];
                const WORD bit = static_cast<WORD>(1u << k.bit);
                if (!choice.on[c] || !AppliesToCode(c, ch.byCode) || !(ac.MSKA & bit)) continue;
                // The bounds depend on the channel's own range, so one value may be stored on one
                // channel and passed over on another of the same object. A value passed over is
                // neither reported nor counted.
                if (!ValueAccepted(c, choice.value[c], ch.dRange, adFull)) continue;
                ac.MSKB = static_cast<WORD>(ac.MSKB | bit);
                ac.fVal[k.bit] = choice.value[c];
                changed = true;
                ++stored;
            }
            if (changed) std::memcpy(&rec->AC[i], &ac, sizeof ac);
        }
    }
    return stored;
}

}  // namespace qb3fdz::stddlg

using namespace qb3fdz::stddlg;

namespace {

constexpr int kIdRole = Qt::UserRole;         // the object's unit ID
constexpr int kImageRole = Qt::UserRole + 1;  // 0 empty box, 1 ticked box

// A number as the edits accept it: optional spaces, sign, digits with a decimal point and an
// exponent, optional spaces; finite in single precision. Independent of the C locale, which
// the application may have set to one with a decimal comma.
bool ParseNumber(const std::string& text, float& out) {
    // On failure out keeps its old value. " -2.5 " is trimmed, the sign is noted, 2.5 is parsed
    // and -2.5 is returned.
    std::size_t b = text.find_first_not_of(" \t");
    if (b == std::string::npos) return false;
    std::size_t e = text.find_last_not_of(" \t") + 1;
    bool negative = false;
    // The sign is taken off by hand because std::from_chars does not accept a leading plus.
    if (text[b] == '+' || text[b] == '-') {
        negative = text[b] == '-';
        ++b;
    }
    // Refuses a lone sign and a second sign as in "+-5", and also "inf" and "nan", which
    // from_chars would accept.
    if (b >= e || !(std::isdigit(static_cast<unsigned char>(text[b])) || text[b] == '.')) return false;
    double v = 0;
    const auto r = std::from_chars(text.data() + b, text.data() + e, v, std::chars_format::general);
    // The whole text must be used up: "2,5" stops at the comma and is refused.
    if (r.ec != std::errc() || r.ptr != text.data() + e) return false;
    // 1e39 fits a double but not a float, so it is refused here before the cast.
    if (!std::isfinite(v) || std::fabs(v) > std::numeric_limits<float>::max()) return false;
    out = static_cast<float>(negative ? -v : v);
    return true;
}

// Seven significant digits hide the float's rounding, so 0.1f shows as 0.1. QString::number writes
// a decimal point in any locale, which ParseNumber can read back.
QString ValueText(float v) { return QString::number(double(v), 'g', 7); }

QString Utf8(const char* text) { return QString::fromUtf8(text); }

}  // namespace

// Holds the dialog's state and control pointers. It is a QObject so that it can be installed as
// the event filter of the object list.
class CStdDZDlg::Impl : public QObject {
public:
    explicit Impl(CStdDZDlg* dialog) : q(dialog) {}

    // Mouse events arrive at the list's viewport and key events at the list itself, so both are
    // watched. The second press of a quick pair comes as a double click; without that case it
    // would not toggle. Mouse events are passed on, so the list still handles selection, while the
    // space key is consumed.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == list->viewport() &&
            (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) Toggle(list->itemAt(mouse->position().toPoint()));
        } else if (watched == list && event->type() == QEvent::KeyPress &&
                   static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
            Toggle(list->currentItem());   // the keyboard's way to tick an object
            return true;
        }
        return false;
    }

    void Toggle(QTreeWidgetItem* item) {
        if (!item) return;   // a click outside the items
        const int image = 1 - item->data(0, kImageRole).toInt();
        SetImage(item, image);
    }

    // Sets the stored state and the icon together. TickedObjects reads only the stored state, so
    // changing the icon alone would show a tick that is not applied.
    static void SetImage(QTreeWidgetItem* item, int image) {
        item->setData(0, kImageRole, image);
        item->setIcon(0, QIcon(qb3fdz::resources::BoxImages()[image == 1 ? 1 : 0]));
    }

    // Clearing comes first, so a missing file leaves an empty list, and refilling drops all
    // earlier ticks. Each item keeps its unit's ID rather than its position, since skipped units
    // make the two differ and ApplyStandardSettings looks objects up by ID.
    void Fill() {
        list->clear();
        if (!file || !file->SCFFile()) return;
        CSCFFile* cfg = file->SCFFile();
        const auto* units = static_cast<const BYTE*>(cfg->GetUnit(2));
        const int count = units ? cfg->GetCount(2) : 0;
        for (int i = 0; i < count; ++i) {
            UNIT2_STRUCT unit;
            std::memcpy(&unit, units + std::size_t(i) * sizeof unit, sizeof unit);
            if (unit.type != 1 && unit.type != 2) continue;
            auto* item = new QTreeWidgetItem(list);
            item->setText(0, qb3fdz::ToQt(qb3fdz::FieldText(unit.szName)));
            item->setData(0, kIdRole, QVariant::fromValue<uint>(unit.ID));
            SetImage(item, 0);
        }
    }

    CStdDZDlg* q;
    // Not owned. It must stay valid until accept has applied the settings.
    CQB3FDZFile* file = nullptr;
    StdChoice choice = DefaultChoice();
    QCheckBox* checks[kCriterionCount] = {};
    QLineEdit* edits[kCriterionCount] = {};
    QTreeWidget* list = nullptr;
};

// The implementation is created before the body runs because the edits take their first texts from
// its choice. The controls belong to their Qt parents, so the pointers kept in it are never
// deleted here.
CStdDZDlg::CStdDZDlg(QWidget* parent) : QDialog(parent), m_impl(std::make_unique<Impl>(this)) {
    setObjectName("stdDZDlg337");
    setWindowTitle(Utf8("标准定值"));
    setFont(QFont(qb3fdz::ui::SongFamily(), 9));

    // The criteria: voltage in the left column, current in the right one, in a frame.
    auto* criteria = new QFrame(this);
    criteria->setFrameStyle(QFrame::Box | QFrame::Sunken);
    auto* grid = new QGridLayout(criteria);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    // Column 2 holds no control; it is the gap between the two groups and takes up the spare
    // width.
    grid->setColumnMinimumWidth(2, 12);
    grid->setColumnStretch(2, 1);
    for (int c = 0; c < kCriterionCount; ++c) {
        const StdCriterion& k = Criterion(c);
        auto* check = new QCheckBox(Utf8(k.text), criteria);
        check->setObjectName(QString("check%1").arg(k.checkId));
        auto* edit = new QLineEdit(ValueText(m_impl->choice.value[c]), criteria);
        edit->setObjectName(QString("edit%1").arg(k.editId));
        edit->setFixedWidth(76);
        edit->setEnabled(false);
        m_impl->checks[c] = check;
        m_impl->edits[c] = edit;
        const bool voltage = c < kVoltageCount;
        // Each group starts again at row 0: criterion 9 is the third current criterion and goes to
        // row 2, columns 3 and 4.
        const int row = voltage ? c : c - kVoltageCount;
        grid->addWidget(check, row, voltage ? 0 : 3);
        grid->addWidget(edit, row, voltage ? 1 : 4);
        // The flag follows the box at once, while the value is read from the edit only in accept.
        // A ticked flag therefore stays in Choice even when the dialog is cancelled.
        connect(check, &QCheckBox::toggled, this, [this, c](bool on) {
            m_impl->choice.on[c] = on;
            m_impl->edits[c]->setEnabled(on);
        });
    }

    // The objects: voltage and current secondary units, ticked by a click.
    auto* objects = new QGroupBox(Utf8("设置对象"), this);
    auto* objectsLayout = new QVBoxLayout(objects);
    m_impl->list = new QTreeWidget(objects);
    m_impl->list->setObjectName("objectList");
    m_impl->list->setColumnCount(1);
    m_impl->list->setHeaderLabels({Utf8("对象")});
    m_impl->list->setHeaderHidden(true);
    m_impl->list->setColumnWidth(0, 200);
    m_impl->list->setRootIsDecorated(false);
    m_impl->list->setIconSize(QSize(16, 16));
    m_impl->list->setMinimumHeight(150);
    m_impl->list->viewport()->installEventFilter(m_impl.get());
    m_impl->list->installEventFilter(m_impl.get());
    objectsLayout->addWidget(m_impl->list);

    // OK and Cancel, one above the other in a frame at the right.
    auto* buttons = new QFrame(this);
    buttons->setFrameStyle(QFrame::Box | QFrame::Sunken);
    auto* buttonsLayout = new QVBoxLayout(buttons);
    auto* ok = new QPushButton(Utf8("确定"), buttons);
    ok->setObjectName("okButton");
    ok->setDefault(true);
    auto* cancel = new QPushButton(Utf8("取消"), buttons);
    cancel->setObjectName("cancelButton");
    for (QPushButton* b : {ok, cancel}) b->setFixedSize(88, 26);
    buttonsLayout->addStretch(2);
    buttonsLayout->addWidget(ok, 0, Qt::AlignHCenter);
    buttonsLayout->addSpacing(34);
    buttonsLayout->addWidget(cancel, 0, Qt::AlignHCenter);
    buttonsLayout->addStretch(3);
    buttons->setMinimumWidth(130);
    connect(ok, &QPushButton::clicked, this, &CStdDZDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CStdDZDlg::reject);

    auto* lower = new QHBoxLayout;
    lower->addWidget(objects, 3);
    lower->addWidget(buttons, 1);
    auto* top = new QVBoxLayout(this);
    top->addWidget(criteria);
    top->addLayout(lower, 1);
    resize(620, 480);
}

CStdDZDlg::~CStdDZDlg() {
    // The list's filters point into the implementation, which goes first.
    if (m_impl->list) {
        m_impl->list->viewport()->removeEventFilter(m_impl.get());
        m_impl->list->removeEventFilter(m_impl.get());
    }
}

// The file is stored before Fill, which reads it. The criteria and their values are kept when
// another file is set.
void CStdDZDlg::SetSettingsFile(CQB3FDZFile* file) {
    m_impl->file = file;
    m_impl->Fill();
}

// Works on a copy, so a bad number leaves both the held choice and the record as they were. Only
// whether a text is a number is checked here; the accepted ranges are tested later for each
// channel, and the dialog closes even if no value was stored.
void CStdDZDlg::accept() {
    // The values of the ticked criteria must be numbers; the others are taken when they are
    // and otherwise ignored, since they are not applied.
    StdChoice next = m_impl->choice;
    for (int c = 0; c < kCriterionCount; ++c) {
        float v = 0;
        if (ParseNumber(qb3fdz::FromQt(m_impl->edits[c]->text()), v)) {
            next.value[c] = v;
        } else if (next.on[c]) {
            // The criterion's text is UTF-8 while the message is built in GBK, so it is converted
            // before it is inserted.
            qb3fdz::ui::MessageBox(
                qb3fdz::Format(GBK("“%s”的值不是一个数，请输入一个数。").c_str(),
                               qb3fdz::Utf8ToGbk(Criterion(c).text).c_str()),
                std::string(), qb3fdz::ui::MB_OK | qb3fdz::ui::MB_ICONINFORMATION);
            m_impl->edits[c]->setFocus();
            m_impl->edits[c]->selectAll();
            return;
        }
    }
    m_impl->choice = next;
    ApplyStandardSettings(m_impl->file, m_impl->choice, TickedObjects());
    QDialog::accept();
}

// An index outside the table gives null here and in Edit, unlike Criterion, which clamps it.
QCheckBox* CStdDZDlg::CheckBox(int criterion) const {
    return criterion >= 0 && criterion < kCriterionCount ? m_impl->checks[criterion] : nullptr;
}

QLineEdit* CStdDZDlg::Edit(int criterion) const {
    return criterion >= 0 && criterion < kCriterionCount ? m_impl->edits[criterion] : nullptr;
}

QTreeWidget* CStdDZDlg::ObjectList() const { return m_impl->list; }

std::vector<DWORD> CStdDZDlg::TickedObjects() const {
    std::vector<DWORD> ids;
    for (int i = 0; i < m_impl->list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = m_impl->list->topLevelItem(i);
        if (item->data(0, kImageRole).toInt() == 1) ids.push_back(item->data(0, kIdRole).toUInt());
    }
    return ids;
}

// The reference is to the dialog's own data and ends with the dialog.
const StdChoice& CStdDZDlg::Choice() const { return m_impl->choice; }
