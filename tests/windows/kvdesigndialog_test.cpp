/*
 * Tests KvDesignDialog with fakes in place of the window environment and the device catalog.
 * FakeWindowEnvironment knows the libraries of one design file. The catalog factory lists three
 * devices, a module and companions whenever the libraries are not empty. The tests cover the
 * validation frames and error boxes on OK, the library and device lists, the companion filter, the
 * documentation links and the icon that follows the palette; UrlRecorder catches any URL the
 * dialog opens.
 */
#include "tests/windows/kvboxcatcher.h"

#include "toolkit/core/kvdevicelibraries.h"
#include "toolkit/core/kvfilterbox.h"
#include "toolkit/core/kvtoolkiticons.h"
#include "toolkit/devicedb/viewstudio/kvproductlinks.h"
#include "toolkit/paramview/kvcombobox.h"
#include "toolkit/windows/errorframe.h"
#include "toolkit/windows/ikvdccatalog.h"
#include "toolkit/windows/ikvwindowenvironment.h"
#include "toolkit/windows/kvdesigndialog.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QPushButton>
#include <QTextEdit>

#include <gtest/gtest.h>

using namespace velden::config_toolkit;
using tessaly::zel::shared_toolkit::ErrorFrame;
using devicedb::viewstudio::KvProductLink;

namespace {

/// Device lists of a catalog made from libraries; findPart answers a tag for listed ids.
class FakeCatalog : public IKvDcCatalog
{
public:
    QStringList devices;
    QStringList modules;
    QMap<QString, QStringList> companions;
    std::set<KvProductLink> links;

    KvDcDevice *findDevice(const QString &) override { return nullptr; }
    // Remembers the id asked for and answers with a non-null pointer for listed devices and
    // modules; the pointer serves only as a found mark.
    KvDcPart *findPart(const QString &id) override
    {
        m_found = id;
        return devices.contains(id) || modules.contains(id) ? reinterpret_cast<KvDcPart *>(&m_tag) : nullptr;
    }
    // Answers with the companions of the last id passed to findPart, so it depends on findPart
    // being called first; a null part gives an empty list.
    QStringList getCompanionPartIds(const KvDcPart *part) override
    {
        return part ? companions.value(m_found) : QStringList();
    }
    QStringList getMcuDeviceIds() override { return devices; }
    QStringList getMcuModuleIds() override { return modules; }
    const std::set<KvProductLink> &getAllProductLinks() override { return links; }

private:
    QString m_found;
    int m_tag = 0;
};

/// The libraries of a design folder by file name.
class FakeWindowEnvironment : public IKvWindowEnvironment
{
public:
    QMap<QString, QStringList> libraries;
    QStringList asked;

    void appSetDesignFolder(const QString &) override {}
    void addSettingsMenu(QMenu *, QStatusBar *, std::function<bool()>, std::function<bool()>, std::function<void()>,
                         bool) override
    {
    }
    // Records every name asked for; a name without an entry gives the error result, so an unknown
    // design file has no libraries.
    KvResultOrError<KvDeviceLibraries> appLoadLibraryInfo(const QString &fileName) override
    {
        asked.append(fileName);
        if (!libraries.contains(fileName))
            return makeErrorInfo("No 'device support library' information found.");
        return KvDeviceLibraries(1, libraries.value(fileName));
    }
};

class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    // Routes these schemes to record, so any URL the dialog opens is kept here instead of
    // launched; record is a slot because the handler is invoked by name.
    UrlRecorder()
    {
        for (const char *scheme : {"http", "https", "file", "javascript"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "record");
    }
    // Removes the handlers so they no longer point at this object once it is gone.
    ~UrlRecorder() override
    {
        for (const char *scheme : {"http", "https", "file", "javascript"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    QList<QUrl> urls;

public slots:
    void record(const QUrl &url) { urls.append(url); }
};

const QStringList kLibraries{"/libs/a/devicesupport.xml", "/libs/b/props.json"};

class KvDesignDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Only /work/new.velden has libraries; any other name gets an error from the fake.
        environment.libraries.insert("/work/new.velden", kLibraries);
        setWindowEnvironment(&environment);
        // The factory copies links at the moment a catalog is made, so a test must fill links
        // before it constructs the dialog.
        setDeviceCatalogFactory([this](const KvDeviceLibraries &libraries) -> std::unique_ptr<IKvDcCatalog> {
            auto catalog = std::make_unique<FakeCatalog>();
            // An empty library list gives an empty catalog, with no devices to choose.
            if (!libraries.libraryPaths().isEmpty()) {
                catalog->devices = {"VM0S32-QFN10", "VM0S32-QFN2", "VM0S32-QFN32"};
                catalog->modules = {"MOD-A"};
                // Only VM0S32-QFN2 has companions; COMP-1 and COMP-2 match the filter used later,
                // RADIO-9 does not.
                catalog->companions.insert("VM0S32-QFN2", {"COMP-1", "COMP-2", "RADIO-9"});
                catalog->links = links;
            }
            return catalog;
        });
    }
    void TearDown() override
    {
        // Clears both globals so no later test sees this fixture's fakes.
        setDeviceCatalogFactory({});
        setWindowEnvironment(nullptr);
    }

    static QList<ErrorFrame *> frames(const KvDesignDialog &dialog)
    {
        return dialog.findChildren<ErrorFrame *>();
    }
    static QListWidget *companionList(const KvDesignDialog &dialog) { return dialog.findChild<QListWidget *>(); }

    FakeWindowEnvironment environment;
    std::set<KvProductLink> links;
};

} // namespace

TEST_F(KvDesignDialogTest, RedFramesAndOkMessagesInOrder)
{
    // With every input empty, all three frames start invalid.
    KvDesignDialog dialog(QString(), QString(), {});
    ASSERT_EQ(frames(dialog).size(), 3);
    for (ErrorFrame *frame : frames(dialog))
        EXPECT_FALSE(frame->isValid());
    EXPECT_TRUE(environment.asked.isEmpty()); // the same (empty) name changes nothing

    QPushButton *ok = dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
    struct Step
    {
        QString file;
        QString device;
        QString message;
    };
    // Each step fixes one more input and checks that OK reports the next missing one. The order is
    // file name, then libraries (the unknown file has none), then device, where a name not in the
    // list counts as missing.
    const Step steps[] = {
        {QString(), QString(), "Enter a 'File name' to continue."},
        {"/work/unknown.velden", QString(), "Enter 'Libraries' to continue."},
        {"/work/new.velden", QString(), "Choose a 'Device' from the drop-down to continue."},
        {"/work/new.velden", "NOT-LISTED", "Choose a 'Device' from the drop-down to continue."},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.message.toStdString());
        dialog.setFileName(step.file);
        dialog.findChild<KvComboBox *>()->setEditText(step.device);
        // Records the box that OK raises, so its text, icon and title can be checked.
        kvtest::BoxCatcher boxes;
        ok->click();
        EXPECT_EQ(boxes.text, step.message);
        EXPECT_EQ(boxes.icon, QMessageBox::Critical);
        EXPECT_EQ(boxes.title, QGuiApplication::applicationDisplayName());
        // The dialog is not accepted while an input is missing.
        EXPECT_EQ(dialog.result(), 0);
    }
    // After the steps the file name and libraries are valid, but the device frame stays invalid
    // for the unlisted name.
    EXPECT_TRUE(frames(dialog)[0]->isValid());
    EXPECT_TRUE(frames(dialog)[1]->isValid());
    EXPECT_FALSE(frames(dialog)[2]->isValid());

    // Another letter case names the listed device.
    dialog.findChild<KvComboBox *>()->setEditText("vm0s32-qfn32");
    // The frame turns valid as soon as the text matches, before OK is pressed.
    EXPECT_TRUE(frames(dialog)[2]->isValid());
    kvtest::BoxCatcher boxes;
    ok->click();
    EXPECT_EQ(boxes.count, 0);
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
    // mcuMpn gives the text as typed, in lower case.
    EXPECT_EQ(dialog.mcuMpn(), "vm0s32-qfn32");
}

TEST_F(KvDesignDialogTest, LibrariesOfTheFolderAndDevicesInNaturalOrder)
{
    KvDesignDialog dialog("/work/new.velden", "vm0s32-qfn2", {"comp-2"});
    // The constructor asks the environment once, for the given file.
    EXPECT_EQ(environment.asked, QStringList{"/work/new.velden"});
    EXPECT_EQ(dialog.findChild<QTextEdit *>()->toPlainText(), kLibraries.join('\n'));
    EXPECT_EQ(dialog.libraries(), kLibraries);
    // The libraries come from the folder, so none count as given explicitly.
    EXPECT_TRUE(dialog.explicitLibraries().isEmpty());

    auto *combo = dialog.findChild<KvComboBox *>();
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items.append(combo->itemText(i));
    // Devices are in natural order, where numbers compare by value: QFN2 < QFN10 < QFN32, whereas
    // plain text order would put QFN10 first. MOD-A sorts before the VM entries.
    EXPECT_EQ(items, (QStringList{"MOD-A", "VM0S32-QFN2", "VM0S32-QFN10", "VM0S32-QFN32"}));
    EXPECT_EQ(dialog.mcuMpn(), "VM0S32-QFN2"); // the listed entry is selected
    // The companion given as comp-2 comes back in its listed spelling.
    EXPECT_EQ(dialog.additionalMpns(), QStringList{"COMP-2"});

    // Libraries the user gives replace the folder's; an empty list brings them back.
    EXPECT_TRUE(dialog.setLibraries({"/mine/devicesupport.xml"}));
    EXPECT_EQ(dialog.explicitLibraries(), QStringList{"/mine/devicesupport.xml"});
    // setLibraries returns false when the list is unchanged.
    EXPECT_FALSE(dialog.setLibraries({"/mine/devicesupport.xml"}));
    EXPECT_TRUE(dialog.setLibraries({}));
    EXPECT_EQ(dialog.libraries(), kLibraries);

    // The dialog asks for twice the default width at the default height.
    EXPECT_EQ(dialog.sizeHint().width(), 2 * dialog.QDialog::sizeHint().width());
    EXPECT_EQ(dialog.sizeHint().height(), dialog.QDialog::sizeHint().height());
}

TEST_F(KvDesignDialogTest, CompanionListFollowsTheDeviceAndKeepsTicksVisible)
{
    KvDesignDialog dialog("/work/new.velden", "VM0S32-QFN2", {"RADIO-9"});
    dialog.show();
    QListWidget *list = companionList(dialog);
    auto *filter = dialog.findChild<KvFilterBox *>();
    // VM0S32-QFN2 has three companions, with RADIO-9 ticked by the constructor.
    ASSERT_EQ(list->count(), 3);
    EXPECT_TRUE(list->isVisible());
    EXPECT_TRUE(filter->isVisible());

    // Unticked items are hidden unless they match the filter; ticked items stay shown under any
    // filter.
    filter->setText("comp");
    EXPECT_FALSE(list->item(0)->isHidden());
    EXPECT_FALSE(list->item(1)->isHidden());
    EXPECT_FALSE(list->item(2)->isHidden()); // ticked: shown under any filter
    filter->setText("zzz");
    EXPECT_TRUE(list->item(0)->isHidden());
    EXPECT_TRUE(list->item(1)->isHidden());
    EXPECT_FALSE(list->item(2)->isHidden());
    // Once unticked, RADIO-9 is filtered like the others, which the next filter text shows.
    list->item(2)->setCheckState(Qt::Unchecked);
    filter->setText("zzzz");
    EXPECT_TRUE(list->item(2)->isHidden());

    // A device without companions hides the filter, the label and the list.
    dialog.setMcuMpn("VM0S32-QFN10");
    // VM0S32-QFN10 has no companions, so the list empties.
    EXPECT_EQ(list->count(), 0);
    EXPECT_FALSE(list->isVisible());
    EXPECT_FALSE(filter->isVisible());
    for (QLabel *label : dialog.findChildren<QLabel *>()) {
        if (label->text() == "Additional devices:")
            EXPECT_FALSE(label->isVisible());
    }
}

TEST_F(KvDesignDialogTest, DocumentationLinksAreEscapedAndOnlyWebPagesOpen)
{
    // The name holds HTML characters and the URL holds quotes, to check escaping; links must be
    // set before the dialog makes its catalog.
    links.insert({"Data <sheet> & notes", QUrl("https://example.com/ds?a=1&b=\"2\"")});
    links.insert({"Local", QUrl("file:///etc/passwd")});
    UrlRecorder recorder;
    KvDesignDialog dialog("/work/new.velden", QString(), {});
    QLabel *documentation = nullptr;
    for (QLabel *label : dialog.findChildren<QLabel *>()) {
        if (label->text().contains("<a href"))
            documentation = label;
    }
    ASSERT_NE(documentation, nullptr);
    // Names are HTML-escaped, & in the URL becomes &amp;, quotes become %22, and links are joined
    // with <br>.
    EXPECT_EQ(documentation->text(),
              "<a href=\"https://example.com/ds?a=1&amp;b=%222%22\">Data &lt;sheet&gt; &amp; notes</a><br>"
              "<a href=\"file:///etc/passwd\">Local</a>");
    // Neither the file nor the javascript link reaches the URL handlers, though the file link is
    // still shown.
    emit documentation->linkActivated("file:///etc/passwd");
    emit documentation->linkActivated("javascript:alert(1)");
    EXPECT_TRUE(recorder.urls.isEmpty());
    // Only the https link is opened.
    emit documentation->linkActivated("https://example.com/ds");
    EXPECT_EQ(recorder.urls, QList<QUrl>{QUrl("https://example.com/ds")});
}

TEST_F(KvDesignDialogTest, DarkPaletteSwitchesTheEllipsisIcon)
{
    // Makes the toolkit's icon resources available to schemeThemeIcon.
    ensureToolkitResources();
    const QPalette saved = QApplication::palette();
    KvDesignDialog dialog(QString(), QString(), {});
    const auto image = [](const QIcon &icon) { return icon.pixmap(QSize(16, 16)).toImage(); };
    const QList<QPushButton *> buttons = dialog.findChildren<QPushButton *>();
    QList<QPushButton *> ellipsis;
    // The two buttons without text are the ellipsis buttons.
    for (QPushButton *button : buttons) {
        if (button->text().isEmpty())
            ellipsis.append(button);
    }
    ASSERT_EQ(ellipsis.size(), 2);
    const QImage light = image(ellipsis[0]->icon());
    // Under the light palette the buttons show the current ellipsis icon.
    EXPECT_EQ(light, image(schemeThemeIcon("vrk-ellipsis", "ellipsis")));

    QPalette dark = saved;
    // A near-black window colour makes the palette dark.
    dark.setColor(QPalette::Window, QColor(20, 20, 20));
    QApplication::setPalette(dark);
    // Lets the palette change reach the dialog before the icons are compared.
    QApplication::processEvents();
    const QImage darkImage = image(schemeThemeIcon("vrk-ellipsis", "ellipsis"));
    EXPECT_NE(darkImage, light);
    // Both buttons now show the dark icon, which differs from the light one.
    EXPECT_EQ(image(ellipsis[0]->icon()), darkImage);
    EXPECT_EQ(image(ellipsis[1]->icon()), darkImage);
    // Restoring the palette brings the light icon back.
    QApplication::setPalette(saved);
    QApplication::processEvents();
    EXPECT_EQ(image(ellipsis[0]->icon()), light);
}

#include "kvdesigndialog_test.moc"
