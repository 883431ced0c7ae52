#pragma once
// The number and mode dialog of the scrambling command (IDD_CRYPT). The number is a secret: it is
// masked unless 番号を表示 is checked.

#include <QString>
#include <cstddef>
#include <cstdint>

#include "widgets/quelfindialog.h"

namespace quelfin {

// The number of bytes text takes in Shift_JIS: one for ASCII and the half-width katakana
// U+FF61..U+FF9F, two for every other character.
std::size_t sjisByteLength(const QString& text);

class CCryptDlg : public QuelfinDialog {
    Q_OBJECT

public:
    explicit CCryptDlg(QWidget* parent = nullptr);

    // The number, 0 to 9999 after OK. The constructor sets 0.
    std::uint32_t m_nNumber;
    // The full path of the chosen file, shown read-only; at most 80 Shift_JIS bytes after OK.
    QString m_strFileName;
    // 0 encrypt, 1 restore, -1 when no button is checked. The constructor sets -1.
    int m_nMode;

    // The longest path the dialog accepts, in Shift_JIS bytes.
    static constexpr std::size_t kMaxPathBytes = 80;

protected:
    bool exchangeData(bool save) override;
    // There is no default push button: Return presses only a push button that has the focus.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refuse(QLineEdit* field, const QString& message);

    QLineEdit* number_ = nullptr;
    QLineEdit* file_ = nullptr;
    QButtonGroup* mode_ = nullptr;
};

}  // namespace quelfin
