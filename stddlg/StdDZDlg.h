// CStdDZDlg ("标准定值"): applies standard start values to the channels of chosen voltage and
// current objects in one go.
#pragma once

#include <QDialog>
#include <memory>
#include <vector>

#include <qb3fdz/platform.h>

class CQB3FDZFile;
class QCheckBox;
class QLineEdit;
class QTreeWidget;

namespace qb3fdz::stddlg {

constexpr int kCriterionCount = 13;

// Where a criterion's value is accepted for a channel of range R (dRange) when the full-scale
// sample code is N (dwADFull); all bounds strict.
enum class Range {
    StepToFull,     // 5 R / N < v < R
    StepTo90,       // 5 R / N < v < 0.9 R
    Limit12To90,    // 0.12 R < v < 0.9 R
    Percent,        // 1 < v < 100
};

struct StdCriterion {
    const char* text;      // check-box text (UTF-8)
    int checkId;           // check-box control id
    int editId;            // edit control id
    float defaultValue;
    BYTE objectType;       // 1 AC voltage objects, 2 AC current objects
    BYTE codes[3];         // measurement codes (byCode) of the channels it applies to, 0 = none
    int bit;               // criterion bit k of MSKA/MSKB, value fVal[k]
    Range range;
};

// The thirteen criteria: the voltage group (0..6), then the current group (7..12).
const StdCriterion& Criterion(int index);
// True when the criterion applies to channels with the measurement code.
bool AppliesToCode(int index, BYTE code);
// True when v lies strictly inside the criterion's accepted range for the channel.
bool ValueAccepted(int index, double v, double range, DWORD adFull);

// Ticked criteria and their values.
struct StdChoice {
    bool on[kCriterionCount] = {};
    float value[kCriterionCount] = {};
};
// All criteria off, the default values.
StdChoice DefaultChoice();

// For every object (secondary-unit ID) in turn: type 1 takes the voltage criteria, type 2 the
// current criteria, on every channel in use of the object. A ticked criterion available on
// the channel (MSKA) with an accepted value is switched on and its value stored; nothing is
// ever switched off. IDs that name no unit are skipped. Returns the number of values stored.
int ApplyStandardSettings(CQB3FDZFile* file, const StdChoice& choice, const std::vector<DWORD>& objectIds);

}  // namespace qb3fdz::stddlg

class CStdDZDlg : public QDialog {
    Q_OBJECT
public:
    explicit CStdDZDlg(QWidget* parent = nullptr);
    ~CStdDZDlg() override;
    void SetSettingsFile(CQB3FDZFile* file);   // before exec(); lists the file's AC objects

    // OK: reads the edits of the ticked criteria (a text that is not a number shows a message
    // naming the criterion and keeps the dialog open), applies them to the ticked objects,
    // closes with Accepted.
    void accept() override;

    // The controls, for the window's own use and for tests.
    QCheckBox* CheckBox(int criterion) const;
    QLineEdit* Edit(int criterion) const;
    QTreeWidget* ObjectList() const;
    // The IDs of the objects whose box is ticked, in list order.
    std::vector<DWORD> TickedObjects() const;
    // The criteria flags and values as the dialog holds them (values as of the last OK).
    const qb3fdz::stddlg::StdChoice& Choice() const;

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};
