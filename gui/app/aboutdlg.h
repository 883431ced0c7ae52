#pragma once
// The About box (IDD_ABOUTBOX): icon, name and version, rights, contact.

#include "widgets/quelfindialog.h"

namespace quelfin {

class CAboutDlg : public QuelfinDialog {
    Q_OBJECT

public:
    explicit CAboutDlg(QWidget* parent = nullptr);

protected:
    bool exchangeData(bool save) override;
};

}  // namespace quelfin
