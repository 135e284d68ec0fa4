#pragma once

#include "query/api/manifestdb.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QSet>
#include <QString>
#include <QWidget>

#include <memory>

class QAction;
class QComboBox;
class QToolBar;
class QTreeWidgetItem;

namespace Ui {
class LibraryForm;
}

namespace tessaly::zel::zelqueryapi {
class AssetRequest;
class IToolDb;
class LibItem;
} // namespace tessaly::zel::zelqueryapi

Q_DECLARE_METATYPE(std::shared_ptr<const tessaly::zel::zelqueryapi::LibItem>)

namespace tessaly::zel::shared_toolkit {

/// The middleware libraries of the manifests in a tree by category: a check box, a Shared
/// check box and a version combo box per library, a filter, and the description of the current
/// library. The checked rows become asset requests.
class LibraryWidget : public QWidget
{
    Q_OBJECT
public:
    /// Tree columns.
    enum Column : int {
        NameColumn = 0,
        SharedColumn = 1,
        VersionColumn = 2,
    };
    /// Roles of the name column: the group id, the group URL text.
    enum Role : int {
        GroupIdRole = Qt::UserRole,
        GroupUrlRole = Qt::UserRole + 1,
    };

    LibraryWidget(QWidget *parent, std::shared_ptr<zelqueryapi::IToolDb> toolDb);
    ~LibraryWidget() override;

    /// Replaces every row by the database's library groups that the filter leaves a version of.
    void setLibraries(std::shared_ptr<zelqueryapi::ManifestDb> manifestDb, bool showSharedColumn,
                      const zelqueryapi::ManifestDb::ItemFilter &itemFilter);
    /// One request per checked row, in tree order: the chosen version, shared (location kind 1)
    /// or not (0).
    QList<std::shared_ptr<zelqueryapi::AssetRequest>> selectedLibraries() const;
    /// Checks and fixes the rows of the project's requests; returns the requests that have a row.
    QList<std::shared_ptr<zelqueryapi::AssetRequest>>
    markExistingLibraries(const QList<std::shared_ptr<zelqueryapi::AssetRequest>> &requests);

    void setAdjustTreeHeight(bool adjust);
    void setShowOnlyChecked(bool showOnlyChecked);
    void setTreeEnabled(bool enabled);

    QAction *showOnlyCheckedAction() const { return m_showOnlyChecked; }
    QAction *collapseAllAction() const { return m_collapseAll; }
    QAction *expandAllAction() const { return m_expandAll; }

signals:
    void libraryChanged();

public slots:
    void collapseAll();
    void expandAll();

private slots:
    void adjustTreeWidgetHeight();
    void emitLibraryChanged();
    void filterTextChanged(QString filterText);
    void hideExcludedLibsStateChanged();
    void resizeColumns();
    /// Hides or shows the item, touching the view only when its state changes.
    void setFilteredOut(QTreeWidgetItem *item, bool filteredOut);
    void treeWidgetItemChanged(const QTreeWidgetItem *pCurrent, const QTreeWidgetItem *pPrevious);

private:
    QTreeWidgetItem *categoryItem(const QString &categoryText);
    void markUnavailable(QTreeWidgetItem *row);
    void applyFilter();
    QComboBox *versionBox(QTreeWidgetItem *row) const;

    Ui::LibraryForm *m_form;
    QToolBar *m_toolbar;
    QAction *m_showOnlyChecked;
    QAction *m_collapseAll;
    QAction *m_expandAll;
    QString m_filterText;
    bool m_adjustTreeHeight = false;
    std::shared_ptr<zelqueryapi::ManifestDb> m_manifestDb;
    bool m_showSharedColumn = false;
    QMap<QString, QTreeWidgetItem *> m_categoryItems;
    QMap<QString, QTreeWidgetItem *> m_libraryItems;
    std::shared_ptr<zelqueryapi::IToolDb> m_toolDb;
    /// The description of each group as the rows were filled, searched by the filter.
    QHash<QString, QString> m_descriptions;
    /// The rows and categories the filter hides.
    QSet<const QTreeWidgetItem *> m_filteredOut;
};

/// The index of the only entry whose text contains the text; -1 when none or several do.
int findUniqueComboItem(const QComboBox *comboBox, const QString &text, Qt::CaseSensitivity sensitivity);

} // namespace tessaly::zel::shared_toolkit
