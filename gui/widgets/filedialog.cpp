#include "widgets/filedialog.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <memory>

#include "widgets/quelfindialog.h"

namespace quelfin {

namespace {

// File types in Japanese: Qt names a folder in English whatever its translations.
class JapaneseTypes : public QFileIconProvider {
public:
    QString type(const QFileInfo& info) const override {
        return info.isDir() ? QStringLiteral("フォルダー") : QFileIconProvider::type(info);
    }
};

// Sizes in 1024-based KB and MB, as the desktop's file windows show them; Qt's model says KiB.
class DesktopSizes : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override {
        if (index.column() == kSizeColumn && role == Qt::DisplayRole) {
            const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
            const QModelIndex source = mapToSource(index);
            if (files != nullptr && !files->isDir(source)) {
                return QLocale().formattedDataSize(files->size(source), 2,
                                                   QLocale::DataSizeTraditionalFormat);
            }
        }
        return QIdentityProxyModel::data(index, role);
    }

private:
    static constexpr int kSizeColumn = 1;
};

// Cells a blank wider than their text, so that a column as wide as its contents keeps the ink of
// its last character whole.
class RoomyCells : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return QStyledItemDelegate::sizeHint(option, index) +
               QSize(option.fontMetrics.horizontalAdvance(u' '), 0);
    }
};

}  // namespace

QStringList qtNameFilters(const FileFilter& filter) {
    QStringList filters;
    for (const FilterEntry& entry : filter) {
        QStringList patterns;
        for (const QString& p :
             QString::fromStdString(entry.patterns).split(u';', Qt::SkipEmptyParts)) {
            QString pattern = p.trimmed();
            patterns << (pattern == QStringLiteral("*.*") ? QStringLiteral("*") : pattern);
        }
        filters << QString::fromStdString(entry.name) + QStringLiteral(" (") + patterns.join(u' ') +
                       u')';
    }
    return filters;
}

QFileDialog* makeFileDialog(QWidget* parent, QFileDialog::AcceptMode mode, const FileFilter& filter,
                            const QString& folder) {
    auto* dialog = new QFileDialog(parent);
    // The platform's dialog would not show the names as written, and tests could not reach it.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    // The pattern group appended to each name stays out of sight.
    dialog->setOption(QFileDialog::HideNameFilterDetails);
    dialog->setAcceptMode(mode);
    if (mode == QFileDialog::AcceptOpen) {
        dialog->setFileMode(QFileDialog::ExistingFile);
    } else {
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setOption(QFileDialog::DontConfirmOverwrite);
    }
    dialog->setPalette(dialogPalette());
    const QStringList filters = qtNameFilters(filter);
    dialog->setNameFilters(filters);
    if (!filters.isEmpty()) {
        dialog->selectNameFilter(filters.first());
    }
    if (!folder.isEmpty()) {
        dialog->setDirectory(folder);
    }
    static JapaneseTypes types;
    dialog->setIconProvider(&types);
    dialog->setProxyModel(new DesktopSizes(dialog));
    dialog->resize(760, 460);
    // The sizes, types and dates as wide as they are, the names in the rest.
    if (auto* details = dialog->findChild<QTreeView*>(QStringLiteral("treeView"))) {
        details->setItemDelegate(new RoomyCells(details));
        QHeaderView* header = details->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column) {
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
        }
    }
    return dialog;
}

std::optional<QString> runFileDialog(QWidget* parent, QFileDialog::AcceptMode mode,
                                     const FileFilter& filter, const QString& folder) {
    std::unique_ptr<QFileDialog> dialog(makeFileDialog(parent, mode, filter, folder));
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog->selectedFiles().first();
}

}  // namespace quelfin
