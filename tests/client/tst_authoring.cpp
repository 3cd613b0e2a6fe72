// The authoring pages in the client's window against the central stand-in's
// demo authoring page: the teacher flows up to the teacher dialog, the lab
// window and the worker link, the operation-document methods, the standard
// comparison as JSON, template transfer, question upload and export.
#include "zvclienttestenv.h"
#include "zvmodalanswer.h"

#include "mainwindow.h"
#include "mainwindowform.h"
#include "tasses.h"
#include "tzvgeneraldialog.h"
#include "tzvassessmentitem.h"
#include "tzvopencommonobject.h"
#include "tzvpageclass.h"
#include "zvcomobject.h"
#include "zvdrives.h"
#include "zvexamwebpage.h"
#include "zvneighbours.h"
#include "zvteacherdialog.h"
#include "tprogressview.h"
#include "zvwebview.h"
#include "zvxdisplay.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QScreen>
#include <QPushButton>
#include <QLineEdit>
#include <QCheckBox>
#include <QDirIterator>
#include <QDomDocument>
#include <QGroupBox>
#include <QListWidget>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableWidget>
#include <QTabWidget>
#include <QWebFrame>

namespace {

using ZvClientTest::ModalAnswer;
using ZvClientTest::base64;

QStringList openedFolders;
QString chosenFile;

void recordFolder(const QString &path)
{
    openedFolders << path;
}

QString chooseRecorded(const QString &)
{
    return chosenFile;
}

// A scriptable assessment component: it records its calls, answers setobj
// with a view that hides the chapter (and, for category 2, marks 参数 with a
// lower-case "true") and getpara with a fixed selection.
class FakeComponent : public QObject
{
    Q_OBJECT
public:
    QStringList calls;
    Q_INVOKABLE QString setobj(const int &category)
    {
        calls << QStringLiteral("setobj:%1").arg(category);
        const QString paraVisible = category == 2 ? "true" : "True";
        return "<doc><o name=\"biglb\" value=\"节\" visible=\"false\"/><o name=\"bigedit\" value=\"\" visible=\"false\"/>"
               "<o name=\"orderlb\" value=\"序号\" visible=\"True\"/><o name=\"orderedit\" value=\"\" visible=\"True\"/>"
               "<o name=\"paralb\" value=\"参数\" visible=\"True\"/><o name=\"paraedit\" value=\"\" visible=\""
            + paraVisible + "\"/><o name=\"other\" value=\"x\" visible=\"True\"/></doc>";
    }
    Q_INVOKABLE QString getpara(const int &category)
    {
        calls << QStringLiteral("getpara:%1").arg(category);
        return "<sel bigobj=\"2\" obj=\"3\" para=\"Font.Name\"/>";
    }
    Q_INVOKABLE QString assessdoc(const QString &) { calls << "assessdoc"; return QString(); }
    Q_INVOKABLE QString closedoc(const QString &) { calls << "closedoc"; return "+OK"; }
    Q_INVOKABLE QString dirtostr(const QString &) { calls << "dirtostr"; return QString(); }
    Q_INVOKABLE QString freemodel(const QString &) { calls << "freemodel"; return "+OK"; }
};

// The fake component in the teacher dialog's place while the object lives.
struct FakeInDialog
{
    explicit FakeInDialog(TeacherDialog *dialog) : teacher(dialog), saved(dialog->component)
    {
        teacher->component = &component;
    }
    ~FakeInDialog()
    {
        teacher->hide();
        teacher->component = saved;
    }
    TeacherDialog *teacher;
    ZvAxObject *saved;
    FakeComponent *fake = new FakeComponent; // owned by component
    ZvAxObject component{fake};
};

} // namespace

class tst_Authoring : public QObject
{
    Q_OBJECT

    QTemporaryDir clientDir;
    QTemporaryDir drives;
    QProcess central;
    QString centralBase;
    QByteArray savedDrives;
    MainWindow *window = nullptr;
    ZvExamWebPage *page = nullptr;
    ModalAnswer *closerPtr = nullptr; // every modal message is answered
    void (*savedOpenFolder)(const QString &) = nullptr;
    QString (*savedChooseFile)(const QString &) = nullptr;

    static QVariant js(ZvExamWebPage *page, const QString &script)
    {
        return page->mainFrame()->evaluateJavaScript(script);
    }

    QString centralGet(const QString &path)
    {
        return commonInstance->synchronizationget(centralBase + path, 20000);
    }

    QString tip(int code, const QString &arg = QString())
    {
        QString text = commonInstance->tipsMap.value(code);
        return text.replace(QLatin1String("{0}"), arg);
    }

    static QString decoded(const QDomElement &element)
    {
        return QString::fromUtf8(QByteArray::fromBase64(element.text().toLatin1()));
    }

    // Exports a question of the page as its export button does; the package's root.
    QDomElement exportPackage(const QString &id, const QString &code)
    {
        js(page, "zvplus.ExportQuestion('" + id + "', '')");
        QDomDocument file;
        file.setContent(ZvCommon::getByteArrayFromFile(clientDir.path() + "/xml/" + code + id + ".xml"));
        return file.documentElement();
    }

    // Runs a script in the test database with the MariaDB client; its output.
    static QString mariadb(const QString &script)
    {
        QProcess client;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("MYSQL_PWD", qEnvironmentVariable("ZV_MYSQL_PASSWORD"));
        client.setProcessEnvironment(env);
        client.start("mariadb", {"--no-defaults", "--protocol=tcp", "-h", "127.0.0.1", "-P",
                                 qEnvironmentVariable("ZV_MYSQL_PORT"), "-u", qEnvironmentVariable("ZV_MYSQL_USER"),
                                 "--default-character-set=utf8mb4", "--batch", "--skip-column-names"});
        if (!client.waitForStarted(20000))
            return QString();
        client.write(script.toUtf8());
        client.closeWriteChannel();
        client.waitForFinished(60000);
        const QByteArray errors = client.readAllStandardError();
        if (!errors.isEmpty())
            qWarning("mariadb: %s", errors.constData());
        return QString::fromUtf8(client.readAllStandardOutput());
    }

    QString authorFolder() const { return drives.path() + "/c/myexam/zvauthor"; }

    // Reloads the demo authoring page in the one window; page functions a
    // test replaces are fresh again.
    void freshPage(const QString &query = QString())
    {
        const QString url = centralBase + "authoring/teacher.html" + query;
        js(page, "window.replacedPage = 1");
        page->mainFrame()->load(QUrl(url));
        QTRY_VERIFY_WITH_TIMEOUT(js(page, "typeof window.replacedPage").toString() == "undefined"
                                     && js(page, "document.readyState").toString() == "complete"
                                     && js(page, "typeof getRUDType").toString() == "function"
                                     && js(page, "typeof zvplus").toString() == "object",
                                 20000);
        window->show();
        if (window->teacherDialog)
            window->teacherDialog->hide();
    }

    template <class T>
    T *child(const char *name) const
    {
        return window->teacherDialog->findChild<T *>(QLatin1String(name));
    }

    QJsonObject received()
    {
        return QJsonDocument::fromJson(centralGet("zvtest/authoring/received").toUtf8()).object();
    }

    QStringList pageKinds()
    {
        QStringList kinds;
        for (const QJsonValue &entry : received().value("pages").toArray())
            kinds << entry.toObject().value("kind").toString();
        return kinds;
    }

    // The element form of the points the page stored last.
    QString storedPoints()
    {
        QString text;
        for (const QJsonValue &entry : received().value("pages").toArray()) {
            if (entry.toObject().value("kind").toString() == "rud")
                text = entry.toObject().value("text").toString();
        }
        return QString::fromUtf8(QByteArray::fromBase64(text.toLatin1()));
    }

    // The network-settings question opened by the page's 编辑标准答案.
    void openIpQuestion()
    {
        freshPage("?question=ip");
        js(page, "document.getElementById('standard').click()");
        QVERIFY2(closerPtr->texts.isEmpty(), qPrintable(closerPtr->texts.join('|')));
        QVERIFY(window->teacherDialog->isVisible());
    }

    void tick(const char *table, int row)
    {
        auto *box = qobject_cast<QCheckBox *>(child<QTableWidget>(table)->cellWidget(row, 0));
        QVERIFY(box);
        box->click();
    }

    // Ticks knowledge point row, types the parameter and appends.
    void append(int row, const QString &parameter, const char *button = "pushButton_9")
    {
        tick("tableWidget", row);
        child<QLineEdit>("para")->setText(parameter);
        child<QPushButton>(button)->click();
    }

    // The assessment table's column as a list of texts.
    QStringList column(int index)
    {
        QTableWidget *table = child<QTableWidget>("tableWidgetdaan");
        QStringList texts;
        for (int row = 0; row < table->rowCount(); ++row)
            texts << (table->item(row, index) ? table->item(row, index)->text() : QString());
        return texts;
    }

    QString authorDocument()
    {
        QDirIterator it(authorFolder(), {"answer.xml"}, QDir::Files, QDirIterator::Subdirectories);
        return it.hasNext() ? it.next() : QString();
    }

private slots:
    void initTestCase()
    {
        ZvClientTest::programFolder();
        savedDrives = qgetenv("ZV_DRIVES");
        qputenv("ZV_DRIVES", drives.path().toLocal8Bit());
        central.setProcessChannelMode(QProcess::SeparateChannels);
        central.start(ZvTest::built(ZV_CENTRAL_PROGRAM), {"0"});
        QVERIFY(central.waitForStarted(20000));
        QVERIFY(central.waitForReadyRead(20000));
        const int port = central.readLine().trimmed().toInt();
        QVERIFY(port > 0);
        centralBase = QStringLiteral("http://127.0.0.1:%1/").arg(port);

        // The client's folder names the central service's authoring pages and
        // carries the assessment component.
        QVERIFY(ZvClientTest::copyClientFiles(clientDir.path()));
        QVERIFY(ZvClientTest::copyClientLibraries(clientDir.path()));
        QVERIFY(ZvCommon::WriteStrFromFile(clientDir.path() + "/config/app.xml",
                                           "<root><group id=\"quvoma\" check=\"false\"><item id=\"quvoma-1\" url=\""
                                               + centralBase + "authoring/teacher.html\" type=\"0\">命题</item>"
                                               + "</group></root>"));
        // The question export's object storage is the stand-in's.
        QVERIFY(ZvCommon::WriteStrFromFile(clientDir.path() + "/config/config.xml",
                                           "<config type=\"1\" objectstoreurl=\"" + centralBase
                                               + "quvoma/\" lastversion=\"2.29\"/>"));
        ZvClientTest::useFolder(clientDir.path() + "/");
        ZvExamWebPage::install();
        ZvTeacherDialog::install();
        ZvProgressView::install();
        TzvAssessmentItem::install(); // as the program does
        savedOpenFolder = ZvExamWebPage::openFolder;
        savedChooseFile = ZvExamWebPage::chooseFile;
        ZvExamWebPage::openFolder = &recordFolder;
        ZvExamWebPage::chooseFile = &chooseRecorded;

        closerPtr = new ModalAnswer;
        window = new MainWindow(nullptr);
        window->setWindowTitle("JQ(V2.29)");
        window->show();
        window->addpage(centralBase + "authoring/teacher.html");
        QWidget *body = window->ui->tabbrowerWidget->widget(window->ui->tabbrowerWidget->count() - 1);
        ZvWebView *view = body ? body->findChild<ZvWebView *>() : nullptr;
        page = view ? qobject_cast<ZvExamWebPage *>(view->page()) : nullptr;
        QVERIFY(page);
        QVERIFY(page->assessComponent && !page->assessComponent->isNull());
        QTRY_VERIFY_WITH_TIMEOUT(js(page, "typeof getRUDType").toString() == "function", 20000);
        freshPage();
    }

    void cleanupTestCase()
    {
        window->hide(); // the tests keep every window (deleting one ends the shared services)
        delete closerPtr;
        ZvExamWebPage::openFolder = savedOpenFolder;
        ZvExamWebPage::chooseFile = savedChooseFile;
        ZvWebPage::setFactory(nullptr);
        TeacherDialog::setFactory(nullptr);
        Tprogressview::setFactory(nullptr);
        ZvQuestionExporter::setFactory(nullptr);
        TexamtimeviewDialog::setFactory(nullptr);
        TZvshowscreenDialog::setFactory(nullptr);
        ZvClientTest::useFolder(ZvClientTest::programFolder());
        central.kill();
        central.waitForFinished(10000);
        ZvClientTest::restoreEnv("ZV_DRIVES", savedDrives);
    }

    void init()
    {
        freshPage();
        closerPtr->confirm = true;
        closerPtr->texts.clear();
        QDir(authorFolder()).removeRecursively();
        openedFolders.clear();
        centralGet("zvtest/authoring/reset");
    }

    // editStandard: the material and the stored standard are unpacked in the
    // author's folder, the document opens and the teacher dialog shows the
    // question, its knowledge points and its assessment points.
    void editStandardReachesTheTeacherDialog()
    {
        ModalAnswer &closer = *closerPtr;
        QVERIFY(js(page, "zvplus.editStandard()").toBool());
        QVERIFY2(closer.texts.isEmpty(), qPrintable(closer.texts.join('|')));
        TeacherDialog *teacher = window->teacherDialog;
        QVERIFY(teacher->isVisible());
        QVERIFY(!window->isVisible());
        QCOMPARE(teacher->page, static_cast<ZvWebPage *>(page));
        QCOMPARE(teacher->mode, QString("Standard"));
        QCOMPARE(teacher->questiontext, QString("将标题设为黑体、16 号。"));
        QVERIFY(teacher->capturepara); // Word
        QCOMPARE(page->appType, QString("AAMword"));
        QCOMPARE(page->appidText, QString("7"));
        QCOMPARE(page->username, QString("zvauthor"));
        QVERIFY(child<QGroupBox>("grouplibBox")->isHidden());
        QCOMPARE(child<QComboBox>("knowledgetext")->count(), 2);
        QCOMPARE(child<QComboBox>("knowledgetext")->itemText(0), QString("字体"));
        QCOMPARE(child<QTableWidget>("tableWidget")->rowCount(), 2);
        QTableWidget *points = child<QTableWidget>("tableWidgetdaan");
        QCOMPARE(points->rowCount(), 2);
        QCOMPARE(points->item(0, 3)->text(), QString("黑体")); // the "答案" column
        QCOMPARE(points->item(0, 1)->text(), QString("字体名称"));
        QCOMPARE(points->currentRow(), 0);
        QVERIFY(page->pagecontext->progressDialog->isHidden());
        // The stored standard replaced the material's document in doc/.
        QStringList documents;
        QDirIterator it(authorFolder(), {"answer.xml"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            documents << it.next();
        QCOMPARE(documents.size(), 1);
        QVERIFY(ZvCommon::getStrFromFile(documents.first()).contains("黑体"));
        // Closing the dialog asks first, then brings the window back.
        teacher->close();
        QCOMPARE(closer.texts, QStringList{tip(10)});
        QVERIFY(!teacher->isVisible());
        QVERIFY(window->isVisible());
    }

    void editStandardFailures_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("arg");
        QTest::newRow("no module") << "getRUDType = function() { return 'ERR'; }" << 104 << "";
        QTest::newRow("unknown module") << "getRUDType = function() { return 'OK+AAMnothing'; }" << 102 << "";
        QTest::newRow("material missing")
            << "getMaterialDownloadInfo = function() { return 'OK+/authoring/material?name=none'; }" << 115 << "";
        QTest::newRow("no content") << "getQuestionContent = function() { return 'no'; }" << 105 << "";
        QTest::newRow("no knowledge") << "getRUDConfig = function() { return ''; }" << 103 << "";
        QTest::newRow("no rules") << "getRUDFile = function() { return 'x'; }" << 112 << "";
        QTest::newRow("no standard address")
            << "getStandardDocDownloadInfo = function() { return 'ERR'; }" << 107 << "历史";
        QTest::newRow("standard downloads empty")
            << "getStandardDocDownloadInfo = function() { return 'OK+/authoring/standard?name=none'; }" << 108 << "";
        QTest::newRow("document cannot open") << "getcommitname = function() { return 'doc/none.xml'; }" << 204 << "";
    }

    void editStandardFailures()
    {
        QFETCH(QString, script);
        QFETCH(int, code);
        QFETCH(QString, arg);
        window->teacherDialog->tasses->points.append(new Tasses);
        js(page, script);
        ModalAnswer &closer = *closerPtr;
        QVERIFY(!js(page, "zvplus.editStandard()").toBool());
        QCOMPARE(closer.texts, QStringList{tip(code, arg)});
        QVERIFY(window->isVisible());
        QVERIFY(!window->teacherDialog->isVisible());
        QVERIFY(page->pagecontext->progressDialog->isHidden());
        QVERIFY(window->teacherDialog->tasses->points.isEmpty());
    }

    // Without a stored standard the material is what the author starts from;
    // a letter-case variant of the module name finds its record.
    void editStandardWithoutStoredStandard()
    {
        js(page, "getStandardDocDownloadInfo = function() { return 'OK+'; };"
                 "getRUDType = function() { return 'OK+aamWORD'; }");
        ModalAnswer &closer = *closerPtr;
        QVERIFY(js(page, "zvplus.editStandard()").toBool());
        QVERIFY(closer.texts.isEmpty());
        QDirIterator it(authorFolder(), {"answer.xml"}, QDir::Files, QDirIterator::Subdirectories);
        QVERIFY(it.hasNext());
        QVERIFY(ZvCommon::getStrFromFile(it.next()).contains("宋体"));
        window->teacherDialog->close();
    }

    void editMaterialOpensTheStudentPanel()
    {
        ModalAnswer &closer = *closerPtr;
        js(page, "getcommitname = function() { return 'doc/none.xml'; }");
        QVERIFY(js(page, "zvplus.editMaterial()").toBool());
        QVERIFY(closer.texts.isEmpty());
        // The document did not open: the author gets the folder instead.
        QCOMPARE(openedFolders, QStringList{ZvDrives::map("x:/doc/")});
        QVERIFY(window->studentPanel->isVisible());
        QCOMPARE(window->studentPanel->questionText, QString("将标题设为黑体、16 号。"));
        window->studentPanel->hide();
        window->show();
    }

    void editLibStandardReachesTheLabWindow()
    {
        ModalAnswer &closer = *closerPtr;
        QVERIFY(js(page, "zvplus.editLibStandard()").toBool());
        QVERIFY(closer.texts.isEmpty());
        TZVLibroomdlg *lab = window->labDialog;
        QCOMPARE(lab->libkind, QString("lib"));
        QCOMPARE(lab->pageurl, QString("/authoring/teacher.html#lab"));
        QVERIFY(lab->knowledgexml.contains("文字处理"));
        QVERIFY(lab->isVisible());
        QCOMPARE(lab->windowTitle(), QString("实验操作"));
        TeacherDialog *teacher = window->teacherDialog;
        QVERIFY(teacher->isVisible());
        QCOMPARE(teacher->mode, QString("lib"));
        QVERIFY(!teacher->capturepara);
        QVERIFY(child<QGroupBox>("grouplibBox")->isVisibleTo(teacher));
        lab->hide();
        teacher->close();
        QCOMPARE(closer.texts, QStringList{tip(10)});
        closer.texts.clear();

        // No lab page address: message 121, the page is told.
        js(page, "var told = 0; operationSuccess = function() { told++; };"
                 "getOperationSwfUrl = function() { return 'ERR'; }");
        QVERIFY(!js(page, "zvplus.editLibStandard()").toBool());
        QCOMPARE(closer.texts, QStringList{tip(121)});
        QCOMPARE(js(page, "told").toInt(), 1);
        QVERIFY(window->isVisible());
    }

    void editEnglishStandardAsksOnlyForPoints()
    {
        js(page, "var asked = []; getQuestionContent = function() { asked.push('content'); return 'OK+x'; };"
                 "getOperationSwfUrl = function() { asked.push('swf'); return 'OK+x'; };"
                 "getMaterialDownloadInfo = function() { asked.push('material'); return 'OK+x'; };");
        ModalAnswer &closer = *closerPtr;
        QVERIFY(js(page, "zvplus.editEnglishStandard()").toBool());
        QVERIFY(closer.texts.isEmpty());
        QCOMPARE(js(page, "asked.length").toInt(), 0);
        QCOMPARE(window->teacherDialog->mode, QString("lib"));
        QCOMPARE(window->teacherDialog->kind, QString("english"));
        QCOMPARE(child<QTableWidget>("tableWidgetdaan")->rowCount(), 2);
        window->teacherDialog->close();
    }

    void testStandardHandsTheQuestionToTheWorker_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("previous");
        QTest::newRow("material only") << 0 << "";
        QTest::newRow("with the stored standard") << 1 << "/authoring/standard?name=word";
    }

    void testStandardHandsTheQuestionToTheWorker()
    {
        QFETCH(int, mode);
        QFETCH(QString, previous);
        ModalAnswer &closer = *closerPtr;
        js(page, QString("zvplus.testStandard(%1)").arg(mode));
        QVERIFY(closer.texts.isEmpty());
        TZVOpenCommonObject *worker = page->worker;
        QVERIFY(worker);
        QTRY_VERIFY(worker->commandsHandled.contains("StudentOpenFile"));
        QCOMPARE(worker->commitDocName, QString("doc\\\\answer.xml"));
        QCOMPARE(worker->docNames, QVariantList{QString("answer.xml")});
        QCOMPARE(worker->materialUrl, QString("/authoring/material?name=word"));
        QCOMPARE(worker->previousAnswerUrl, previous);
        QCOMPARE(worker->appid, 7);
        QCOMPARE(worker->username, QString("zvauthor"));
        QCOMPARE(worker->stage, 1);
        QVERIFY(worker->modelText.contains("<sectionDescription>字体</sectionDescription>"));
        QCOMPARE(page->standardModelText, worker->modelText);
        QCOMPARE(page->flowMarker, QString("testStandard"));
        QVERIFY(window->studentPanel->isVisible());
        window->studentPanel->hide();
        window->show();
    }

    void testStandardWithoutStandardAddressFails()
    {
        js(page, "getStandardDocDownloadInfo = function() { return 'ERR'; }");
        ModalAnswer &closer = *closerPtr;
        js(page, "zvplus.testStandard(1)");
        QCOMPARE(closer.texts, QStringList{tip(108)});
        QVERIFY(window->isVisible());
    }

    // The standard comparison is valid JSON whatever the descriptions hold.
    void commitXmlstrIsJson_data()
    {
        QTest::addColumn<QString>("standard");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("expected"); // compact JSON, "" for no answer
        const QString head = "<RUD><a/><b/><c/><d/><items>";
        const QString tail = "</items></RUD>";
        QTest::newRow("two points")
            << head + "<i><sectionDescription>s1</sectionDescription><itemDescription>i1</itemDescription>"
                      "<value>1</value></i><i><sectionDescription>s2</sectionDescription>"
                      "<itemDescription>i2</itemDescription><value>1</value></i>" + tail
            << head + "<i><x>s1</x><y>i1</y><value>1</value></i><i><x/><y/><value>0</value></i>" + tail
            << "[{\"dbState\":1,\"itemDescription\":\"i1\",\"sectionDescription\":\"s1\",\"stardvalue\":\"1\","
               "\"value\":\"1\"},{\"dbState\":0,\"itemDescription\":\"i2\",\"sectionDescription\":\"s2\","
               "\"stardvalue\":\"1\",\"value\":\"0\"}]";
        QTest::newRow("trimmed values")
            << head + "<i><value> 3 </value></i>" + tail << head + "<i><value>3</value></i>" + tail
            << "[{\"dbState\":1,\"stardvalue\":\"3\",\"value\":\"3\"}]";
        QTest::newRow("quotes and backslashes")
            << head + "<i><sectionDescription>a\"b\\c</sectionDescription><value>x</value></i>" + tail
            << head + "<i><s/><value>\"</value></i>" + tail
            << "[{\"dbState\":0,\"sectionDescription\":\"a\\\"b\\\\c\",\"stardvalue\":\"x\",\"value\":\"\\\"\"}]";
        QTest::newRow("point without value compares its own")
            << head + "<i><value>5</value></i><i><sectionDescription>s</sectionDescription></i>" + tail
            << head + "<i><value>5</value></i><i><sectionDescription>s</sectionDescription></i>" + tail
            << "[{\"dbState\":1,\"stardvalue\":\"5\",\"value\":\"5\"},{\"dbState\":1,\"sectionDescription\":\"s\","
               "\"value\":\"\"}]";
        QTest::newRow("fewer result points")
            << head + "<i><value>1</value></i><i><value>2</value></i>" + tail << head + "<i><value>1</value></i>" + tail
            << "[{\"dbState\":1,\"stardvalue\":\"1\",\"value\":\"1\"},{\"dbState\":0,\"stardvalue\":\"2\","
               "\"value\":\"\"}]";
        QTest::newRow("empty item list") << head + tail << head + tail << "";
        QTest::newRow("too few nodes") << "<RUD><a/><items/></RUD>" << head + tail << "";
        QTest::newRow("malformed") << "<RUD><a>" << head + tail << "";
    }

    void commitXmlstrIsJson()
    {
        QFETCH(QString, standard);
        QFETCH(QString, result);
        QFETCH(QString, expected);
        page->standardModelText = standard;
        page->modelText = result;
        const QString answer = js(page, "zvplus.CommitXmlstr()").toString();
        QCOMPARE(answer, expected);
        if (!expected.isEmpty()) {
            QJsonParseError error;
            QVERIFY(QJsonDocument::fromJson(answer.toUtf8(), &error).isArray());
            QCOMPARE(error.error, QJsonParseError::NoError);
            // Page script reads it as JSON too.
            QVERIFY(js(page, "JSON.parse(zvplus.CommitXmlstr()).length > 0").toBool());
        }
    }

    void readJson_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("expected");
        const QString full = R"({"data":{"url":"http://s/f","filename":"a b.da","sign":"x+y/z=","expires":1700000000,"id":"7"}})";
        QTest::newRow("download") << full << "download" << "http://s/f";
        QTest::newRow("any other mode") << full << "" << "http://s/f";
        QTest::newRow("upload with id") << full << "upload"
                                        << "http://s/f?filename=a%20b.da&sign=x%2By%2Fz%3D&expires=1700000000&id=7";
        QTest::newRow("upload without id")
            << R"({"data":{"url":"http://s/f","filename":"f","sign":"s","expires":"9","id":""}})" << "upload"
            << "http://s/f?filename=f&sign=s&expires=9";
        QTest::newRow("no url") << R"({"data":{"filename":"f"}})" << "upload" << "";
        QTest::newRow("not json") << "value=alert(1)" << "download" << "";
        QTest::newRow("script, not json") << "{data:{url:'http://s/f'}}" << "download" << "";
    }

    void readJson()
    {
        QFETCH(QString, reply);
        QFETCH(QString, mode);
        QFETCH(QString, expected);
        QCOMPARE(page->ReadJson(reply, mode), expected);
    }

    // A template comes from the central stand-in into the author's folder
    // and goes back with the author's changes.
    void templateFetchedAndUploaded()
    {
        QDir().mkpath(drives.path() + "/c/myexam/old");
        QCOMPARE(js(page, "zvplus.editTemplate()").toString(), QString("ok"));
        QVERIFY(!QDir(drives.path() + "/c/myexam/old").exists());
        QVERIFY(QFile::exists(authorFolder() + "/template.xml"));
        QVERIFY(ZvCommon::getStrFromFile(authorFolder() + "/doc/模板说明.txt").contains("文字处理题模板"));
        QCOMPARE(openedFolders, QStringList{authorFolder() + "/"});

        QVERIFY(ZvCommon::WriteStrFromFile(authorFolder() + "/doc/试题.xml", QString("<doc>新试题</doc>")));
        QCOMPARE(js(page, "zvplus.uploadTemplate()").toString(), QString("ok"));
        const QJsonObject received = QJsonDocument::fromJson(centralGet("zvtest/authoring/received").toUtf8()).object();
        const QJsonArray templates = received.value("templates").toArray();
        QCOMPARE(templates.size(), 1);
        QCOMPARE(templates.at(0).toObject().value("filename").toString(), QString("file.da"));
        QStringList files;
        for (const QJsonValue &file : templates.at(0).toObject().value("files").toArray())
            files << file.toString();
        files.sort();
        QCOMPARE(files, (QStringList{"doc/模板说明.txt", "doc/试题.xml", "template.xml"}));
    }

    void templateFailures_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("call");
        QTest::newRow("no template named") << "getTemplateDownloadInfo = function() { return ''; }" << "editTemplate";
        QTest::newRow("template missing")
            << "getTemplateDownloadInfo = function() { return '/authoring/template?name=none'; }" << "editTemplate";
        QTest::newRow("no upload address") << "getTemplateUploadInfo = function() { return ''; }" << "uploadTemplate";
        QTest::newRow("upload refused")
            << "getTemplateUploadInfo = function() { return '/authoring/template?name=..'; }" << "uploadTemplate";
    }

    void templateFailures()
    {
        QFETCH(QString, script);
        QFETCH(QString, call);
        QDir().mkpath(authorFolder());
        ZvCommon::WriteStrFromFile(authorFolder() + "/a.txt", QString("a"));
        js(page, script);
        QCOMPARE(js(page, "zvplus." + call + "()").toString(), QString("error"));
        if (call == "editTemplate") {
            // The working folder is emptied all the same and shown.
            QVERIFY(QDir(authorFolder()).isEmpty());
            QCOMPARE(openedFolders, QStringList{authorFolder() + "/"});
        }
    }

    // A question file goes to the authoring server of the page: new ones are
    // added, known ones replaced only when the author confirms.
    void questionUploaded()
    {
        QTemporaryDir files;
        chosenFile = files.path() + "/q.xml";
        QVERIFY(ZvCommon::WriteStrFromFile(chosenFile,
                                           QString("<root><questionguid>q-1</questionguid><question>试题</question></root>")));
        ModalAnswer &closer = *closerPtr;
        js(page, "zvplus.UpLoadXMLtoQuestion('paper&1', 'user 2')");
        QCOMPARE(closer.texts, QStringList{"OK上传成功"});
        QJsonArray questions =
            QJsonDocument::fromJson(centralGet("zvtest/authoring/received").toUtf8()).object().value("questions").toArray();
        QCOMPARE(questions.size(), 1);
        QJsonObject first = questions.at(0).toObject();
        QCOMPARE(first.value("paperid").toString(), QString("paper&1"));
        QCOMPARE(first.value("userguid").toString(), QString("user 2"));
        QCOMPARE(first.value("fun").toString(), QString("add"));
        QVERIFY(first.value("text").toString().contains("试题")); // UTF-8 on the wire

        // Known now: not confirmed, nothing goes up.
        closer.texts.clear();
        closer.confirm = false;
        js(page, "zvplus.UpLoadXMLtoQuestion('paper&1', 'user 2')");
        QCOMPARE(closer.texts, QStringList{tip(207)});
        questions =
            QJsonDocument::fromJson(centralGet("zvtest/authoring/received").toUtf8()).object().value("questions").toArray();
        QCOMPARE(questions.size(), 1);
        // Confirmed: replaced.
        closer.texts.clear();
        closer.confirm = true;
        js(page, "zvplus.UpLoadXMLtoQuestion('paper&1', 'user 2')");
        QCOMPARE(closer.texts, (QStringList{tip(207), "OK上传成功"}));
        questions =
            QJsonDocument::fromJson(centralGet("zvtest/authoring/received").toUtf8()).object().value("questions").toArray();
        QCOMPARE(questions.size(), 2);
        QCOMPARE(questions.at(1).toObject().value("fun").toString(), QString("del"));

        // Cancelled dialog: no request.
        chosenFile.clear();
        centralGet("zvtest/requests/reset");
        js(page, "zvplus.UpLoadXMLtoQuestion('p', 'u')");
        QCOMPARE(QJsonDocument::fromJson(centralGet("zvtest/requests").toUtf8()).array().size(), 0);
    }

    // Export writes xml/<code><id>.xml with the question, and for an
    // operation question its material, standard and points.
    void exportWritesTheQuestionFile_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("documents");
        QTest::newRow("operation question") << "q-7" << "operationWord" << true;
        QTest::newRow("choice question") << "q-8" << "singleChoice" << false;
        QTest::newRow("id with a double quote") << "q\"9 x" << "operationWord" << true;
    }

    void exportWritesTheQuestionFile()
    {
        QFETCH(QString, id);
        QFETCH(QString, type);
        QFETCH(bool, documents);
        js(page, "var realQuestion = getQuestion; getQuestion = function(id) { return 'OK+' + b64(atob(realQuestion(id)"
                 ".substring(3)).replace('operationWord', '" + type + "')); }");
        js(page, "var askedDocs = 0; var realMaterial = getMaterialDownloadInfo;"
                 "getMaterialDownloadInfo = function(id) { askedDocs++; return realMaterial(id); }");
        ModalAnswer &closer = *closerPtr;
        js(page, "zvplus.ExportQuestion(" + QString::fromUtf8(QJsonDocument(QJsonArray{id}).toJson(QJsonDocument::Compact)).mid(1).chopped(1)
                     + ", 'ignored')");
        QCOMPARE(closer.texts, QStringList{"OK"});
        QCOMPARE(js(page, "askedDocs").toInt(), documents ? 1 : 0);
        const QString path = clientDir.path() + "/xml/W01" + id + ".xml";
        QVERIFY2(QFile::exists(path), qPrintable(path));
        QDomDocument file;
        QVERIFY(file.setContent(ZvCommon::getByteArrayFromFile(path)));
        const QDomElement root = file.documentElement();
        QCOMPARE(root.tagName(), QString("root"));
        QCOMPARE(root.firstChildElement("questionguid").text(), id);
        QCOMPARE(root.firstChildElement("questiontype").text(), documents ? QString("5") : QString("1"));
        const QString item = QString::fromUtf8(QByteArray::fromBase64(root.firstChildElement("question").text().toLatin1()));
        QVERIFY(item.startsWith("insert into Zizezizidi_AssessmentItem values ('" + QString(id).replace("'", "''")));
        QVERIFY(item.contains("'2016-05-12 10:20:30'"));
        QCOMPARE(!root.firstChildElement("RUDMaterial").isNull(), documents);
        QCOMPARE(root.elementsByTagName("RUDRuleItem").size(), documents ? 2 : 0);
    }

    // An option's sort number goes into the exported SQL as a number: an
    // empty one gives 0; one that is no number fails the export and leaves
    // the file as it was, never broken or extra SQL.
    void exportOptionSortIdIsANumber_data()
    {
        QTest::addColumn<QString>("sortId");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("reply");
        QTest::newRow("number") << "3" << "3" << "OK";
        QTest::newRow("empty") << "" << "0" << "OK";
        QTest::newRow("statement") << "1);delete from Zizezizidi_Option;--" << QString()
                                   << "ERR选项排序号不是数字: o-1 1);delete from Zizezizidi_Option;--";
    }

    void exportOptionSortIdIsANumber()
    {
        QFETCH(QString, sortId);
        QFETCH(QString, value);
        QFETCH(QString, reply);
        js(page, "getQuestion = function(id) { return 'OK+' + b64('<item><question><id>' + id + '</id><sortId>1</sortId>"
                 "<code>W01</code><interactionType>singleChoice</interactionType><content>c</content><answer>A</answer>"
                 "</question><options><option><id>o-1</id><sortId>" + sortId + "</sortId><content>甲</content>"
                 "<fk__Question__Id>' + id + '</fk__Question__Id></option></options></item>'); }");
        const QString path = clientDir.path() + "/xml/W01q-o.xml";
        const QByteArray before = ZvCommon::getByteArrayFromFile(path);
        ModalAnswer &closer = *closerPtr;
        js(page, "zvplus.ExportQuestion('q-o', '')");
        QCOMPARE(closer.texts, QStringList{reply});
        if (value.isNull()) {
            QCOMPARE(ZvCommon::getByteArrayFromFile(path), before);
            return;
        }
        QDomDocument file;
        QVERIFY(file.setContent(ZvCommon::getByteArrayFromFile(path)));
        const QString option = QString::fromUtf8(
            QByteArray::fromBase64(file.documentElement().firstChildElement("option").text().toLatin1()));
        QCOMPARE(option, "insert into Zizezizidi_Option values ('o-1'," + value + ",'甲',1,'q-o')");
    }

    void exportFailures_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("written");
        QTest::newRow("no material address")
            << "getMaterialDownloadInfo = function() { return 'ERR'; }" << tip(107, "原始") << true;
        QTest::newRow("no standard address")
            << "getStandardDocDownloadInfo = function() { return 'ERR'; }" << tip(107, "历史") << true;
        QTest::newRow("no rules") << "getRUDFile = function() { return 'ERR'; }" << tip(112) << true;
        QTest::newRow("material empty")
            << "getMaterialDownloadInfo = function() { return 'OK+/authoring/material?name=none'; }"
            << "素材下载失败" << true;
        QTest::newRow("standard empty")
            << "getStandardDocDownloadInfo = function() { return 'OK+/quvoma/none.txt'; }" << "标准文件下载失败" << true;
        QTest::newRow("image answers 404")
            << "getQuestion = function(id) { return 'OK+' + b64('<i><question><id>q-f</id><code>W01</code><content>'"
               " + xmlText('<img src=\"' + exportStore + 'none.png\">') + '</content></question></i>'); }"
            << "网络下载异常" + centralBase + "quvoma/none.png" << false;
        QTest::newRow("option sortId not a number")
            << "getQuestion = function(id) { return 'OK+' + b64('<i><question><id>q-f</id><code>W01</code></question>"
               "<options><o><id>o1</id><sortId>1) or (1</sortId></o></options></i>'); }"
            << "ERR选项排序号不是数字: o1 1) or (1" << false;
        QTest::newRow("point weight not a number")
            << "getRUDFile = function(id) { return 'OK+' + b64(exportRules.replace('<weight>6</weight>', "
               "'<weight>6;drop</weight>')); }"
            << "ERR考核点的weight不是数字: pt-2 6;drop" << true;
        QTest::newRow("text does not parse")
            << "getQuestion = function(id) { return 'OK+' + b64('<i><question>'); }" << "ERR试题内容无法解析" << false;
        QTest::newRow("no question element")
            << "getQuestion = function(id) { return 'OK+' + b64('<i><options/></i>'); }" << "ERR试题内容没有题目" << false;
        QTest::newRow("xml folder cannot be made")
            << "window.blockXmlFolder = 1" << "ERR试题文件写入失败" << false;
        QTest::newRow("code leaves xml/")
            << "getQuestion = function(id) { return 'OK+' + b64('<i><question><id>x</id><code>../../</code>"
               "<interactionType>operationWord</interactionType></question></i>'); }"
            << "ERR试题编号无效" << false;
    }

    void exportFailures()
    {
        QFETCH(QString, script);
        QFETCH(QString, message);
        QFETCH(bool, written);
        QDir(clientDir.path() + "/xml").removeRecursively();
        js(page, script);
        const bool blocked = js(page, "window.blockXmlFolder == 1").toBool();
        if (blocked) // a file where the folder belongs
            QVERIFY(ZvCommon::WriteStrFromFile(clientDir.path() + "/xml", QString("x")));
        ModalAnswer &closer = *closerPtr;
        js(page, "zvplus.ExportQuestion('q-f', '')");
        if (blocked)
            QFile::remove(clientDir.path() + "/xml");
        QCOMPARE(closer.texts, QStringList{message});
        const QString path = clientDir.path() + "/xml/W01q-f.xml";
        QCOMPARE(QFile::exists(path), written);
        QVERIFY(!QFile::exists(clientDir.path() + "/x.xml"));
        if (written) {
            // As questiontoxml wrote it: nothing of the material step.
            QDomDocument file;
            QVERIFY(file.setContent(ZvCommon::getByteArrayFromFile(path)));
            QVERIFY(file.documentElement().firstChildElement("RUDMaterial").isNull());
            QVERIFY(file.documentElement().firstChildElement("RUDRuleItem").isNull());
        }
    }

    // An image address is taken with its dot segments resolved, and only
    // while it stays in the object store: one that leaves it is never
    // requested and ends the export.
    void exportImageAddressesStayInTheStore_data()
    {
        QTest::addColumn<QString>("address"); // after the store's address
        QTest::addColumn<QString>("requested"); // the path the stand-in got, "" for none
        QTest::newRow("dot segments inside the store") << "sub/./../pic-a.png" << "quvoma/pic-a.png";
        QTest::newRow("leaves the store") << "../../etc/passwd.png" << "";
        QTest::newRow("encoded dots") << "%2e%2e/%2E%2E/etc/passwd.png" << "";
        QTest::newRow("encoded slashes") << "..%2f..%2fetc%2fpasswd.png" << "";
        QTest::newRow("backslashes") << "..\\..\\etc\\passwd.png" << "";
    }

    void exportImageAddressesStayInTheStore()
    {
        QFETCH(QString, address);
        QFETCH(QString, requested);
        QDir(clientDir.path() + "/xml").removeRecursively();
        js(page, "getQuestion = function(id) { return 'OK+' + b64('<i><question><id>q-s</id><code>S01</code>"
                 "<interactionType>singleChoice</interactionType><content>' + xmlText('<img src=\"' + exportStore + '"
                     + QString(address).replace("\\", "\\\\") + "\">') + '</content></question></i>'); }");
        centralGet("zvtest/requests/reset");
        js(page, "zvplus.ExportQuestion('q-s', '')");
        QStringList paths;
        for (const QJsonValue &entry : QJsonDocument::fromJson(centralGet("zvtest/requests").toUtf8()).array())
            paths << entry.toObject().value("path").toString();
        const QString path = clientDir.path() + "/xml/S01q-s.xml";
        if (requested.isEmpty()) {
            QCOMPARE(closerPtr->texts, QStringList{"ERR图片地址不在对象存储内: " + centralBase + "quvoma/" + address});
            QVERIFY(!QFile::exists(path));
            QCOMPARE(paths.filter("quvoma"), QStringList());
            QCOMPARE(paths.filter("passwd"), QStringList());
            return;
        }
        QCOMPARE(closerPtr->texts, QStringList{"OK"});
        QCOMPARE(paths.filter("quvoma"), QStringList{requested});
        QDomDocument file;
        QVERIFY(file.setContent(ZvCommon::getByteArrayFromFile(path)));
        const QDomElement img = file.documentElement().firstChildElement("img");
        QCOMPARE(img.attribute("guid"), QString("pic-a"));
        QCOMPARE(QByteArray::fromBase64(img.firstChildElement("imgnode").text().toLatin1()),
                 ZvCommon::getByteArrayFromFile(ZvTest::sourceDir() + "/tools/central/demo/quvoma/pic-a.png"));
        QCOMPARE(decoded(file.documentElement().firstChildElement("question")).count("/appcode/AssessmentItemImage/pic-a\""), 1);
    }

    // The choice question's object-storage images travel in the package:
    // one img element per distinct image before the element that shows it.
    void exportCarriesTheImages()
    {
        ModalAnswer &closer = *closerPtr;
        const QDomElement root = exportPackage("export-choice", "C07");
        QCOMPARE(closer.texts, QStringList{"OK"});
        QStringList order;
        for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
            order << e.tagName() + (e.hasAttribute("guid") ? ":" + e.attribute("guid") : QString());
        QCOMPARE(order, (QStringList{"questionguid", "questiontype", "img:pic-a", "img:pic-b", "question", "img:pic-c",
                                     "option", "option"}));
        QCOMPARE(root.firstChildElement("questiontype").text(), QString("1"));
        for (QDomElement img = root.firstChildElement("img"); !img.isNull(); img = img.nextSiblingElement("img")) {
            const QString name = img.attribute("guid") + (img.attribute("guid") == "pic-b" ? ".jpeg" : ".png");
            QCOMPARE(QByteArray::fromBase64(img.firstChildElement("imgnode").text().toLatin1()),
                     ZvCommon::getByteArrayFromFile(ZvTest::sourceDir() + "/tools/central/demo/quvoma/" + name));
        }
        const QString item = decoded(root.firstChildElement("question"));
        QCOMPARE(item.count("/appcode/AssessmentItemImage/pic-a\""), 2);
        QCOMPARE(item.count("src=\"/appcode/AssessmentItemImage/pic-b\""), 1);
        QVERIFY(!item.contains("data-cke-saved-src"));
        QVERIFY(!item.contains(centralBase + "quvoma/"));
        QVERIFY(item.contains("http://elsewhere.invalid/quvoma/pic-x.png"));
        QVERIFY(decoded(root.firstChildElement("option")).contains("/appcode/AssessmentItemImage/pic-c\""));
    }

    // The object storage is the client's objectstoreurl, else its
    // centralurl followed by "quvoma/"; other addresses are not images.
    void objectStoreSetting_data()
    {
        QTest::addColumn<QString>("attributes");
        QTest::addColumn<int>("images");
        QTest::newRow("objectstoreurl") << "objectstoreurl=\"%1quvoma/\"" << 3;
        QTest::newRow("centralurl without slash") << "centralurl=\"%1\"" << 3;
        QTest::newRow("setting not ending in /quvoma/, no centralurl") << "objectstoreurl=\"%1\"" << 0;
        QTest::newRow("neither") << "" << 0;
    }

    void objectStoreSetting()
    {
        QFETCH(QString, attributes);
        QFETCH(int, images);
        const QString config = clientDir.path() + "/config/config.xml";
        const QByteArray saved = ZvCommon::getByteArrayFromFile(config);
        const QString base = centralBase.chopped(1) + (attributes.startsWith("centralurl") ? "" : "/");
        QVERIFY(ZvCommon::WriteStrFromFile(config, "<config type=\"1\" " + attributes.arg(base) + "/>"));
        const QDomElement root = exportPackage("export-choice", "C07");
        QVERIFY(ZvCommon::WriteStrFromFile(config, saved));
        QCOMPARE(closerPtr->texts, QStringList{"OK"});
        QCOMPARE(root.elementsByTagName("img").size(), images);
        QCOMPARE(decoded(root.firstChildElement("question")).contains(centralBase + "quvoma/pic-a.png"), images == 0);
    }

    // A reader we did not write: every statement of both packages runs
    // unchanged in MariaDB against tables of the statements' column counts,
    // and the rows read back are the page's values.
    void exportedStatementsRunInADatabase()
    {
        if (qEnvironmentVariableIsEmpty("ZV_MYSQL_PORT"))
            QSKIP("no test database server (scripts/test-services.sh)");
        const QDomElement choice = exportPackage("export-choice", "C07");
        const QDomElement operation = exportPackage("export-operation", "E05");
        QCOMPARE(closerPtr->texts, (QStringList{"OK", "OK"}));
        const QString db = QStringLiteral("zvtest_export_%1").arg(QCoreApplication::applicationPid());
        QString script = "set names utf8mb4; set sql_mode='NO_BACKSLASH_ESCAPES'; drop database if exists " + db
                         + "; create database " + db + " character set utf8mb4; use " + db
                         + "; create function getdate() returns datetime return now();\n";
        const QList<QPair<QString, int>> tables{{"Zizezizidi_AssessmentItem", 27}, {"Zizezizidi_Option", 5},
                                                {"CMS_Image", 10},                 {"Zizezizidi_RUDMaterial", 6},
                                                {"Zizezizidi_RUDRule", 6},         {"Zizezizidi_RUDRuleItem", 12}};
        for (const auto &table : tables) {
            QStringList columns;
            for (int i = 1; i <= table.second; ++i)
                columns << QString("c%1 longblob").arg(i);
            script += "create table " + table.first + " (" + columns.join(",") + ");\n";
        }
        int statements = 0;
        for (const QDomElement &root : {choice, operation}) {
            for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
                QString sql;
                QByteArray content;
                if (e.tagName() == "img") {
                    sql = decoded(e.firstChildElement("sql"));
                    content = QByteArray::fromBase64(e.firstChildElement("imgnode").text().toLatin1());
                } else if (e.tagName() == "RUDMaterial" || e.tagName() == "RUDRule") {
                    sql = e.firstChildElement("sql").text();
                    content = e.firstChildElement("file").text().toUtf8();
                } else if (e.tagName() == "question" || e.tagName() == "option" || e.tagName() == "RUDRuleItem") {
                    sql = decoded(e);
                } else {
                    continue;
                }
                script += "set @content = " + (content.isEmpty() ? QString("null") : "X'" + content.toHex() + "'")
                          + ";\n" + sql + ";\n";
                ++statements;
            }
        }
        QCOMPARE(statements, 11); // 3 images, question, 2 options; question, material, standard, 2 points
        mariadb(script);
        auto rows = [&](const QString &table, int columns, const QString &order) {
            QStringList fields;
            for (int i = 1; i <= columns; ++i)
                fields << QString("ifnull(hex(c%1),'-')").arg(i);
            QList<QStringList> result;
            for (const QString &line : mariadb("use " + db + "; select " + fields.join(",") + " from " + table
                                               + " order by " + order + ";")
                                           .split('\n', Qt::SkipEmptyParts)) {
                QStringList row;
                for (const QString &hex : line.split('\t'))
                    row << (hex == "-" ? QString("NULL") : QString::fromUtf8(QByteArray::fromHex(hex.toLatin1())));
                result << row;
            }
            return result;
        };
        const QString zero = "00000000-0000-0000-0000-000000000000";
        const QList<QStringList> items = rows("Zizezizidi_AssessmentItem", 27, "c1");
        QCOMPARE(items.size(), 2);
        // Every value of both rows, the HTML as the page gave it with its images rewritten.
        const QString store = centralBase + "quvoma/";
        const QString image = "/appcode/AssessmentItemImage/";
        const QString choiceHtml = "<p>看图 <img src=\"" + image + "pic-a\"> 与 <img  src=\"" + image + "pic-b\"> 再看 <img src=\""
                                   + image + "pic-a\"> 外站 <img src=\"http://elsewhere.invalid/quvoma/pic-x.png\">"
                                   " It's \"filename\" filesize FK_guid 网络下载异常</p>";
        QVERIFY(!choiceHtml.contains(store));
        QCOMPARE(items.at(0), (QStringList{"export-choice", "3", "3", "C07", "1", "", choiceHtml, "A", "", "2.5", "0", "",
                                           "1", "", "0.5", "0", "2016-05-13 08:00:00", "2016-05-12 10:20:30", "", "0",
                                           zero, "用户GUID", zero, "试卷GUID", zero, zero, ""}));
        QCOMPARE(items.at(1), (QStringList{"export-operation", "1", "1", "E05", "5", "", "将标题设为黑体", "", "", "10",
                                           "0", "", "1", "", "0.5", "0", "2016-05-12 10:20:30", "2016-05-12 10:20:30", "",
                                           "0", zero, "用户GUID", zero, "试卷GUID", zero, zero, ""}));
        const QList<QStringList> options = rows("Zizezizidi_Option", 5, "c2");
        QCOMPARE(options.size(), 2);
        QCOMPARE(options.at(0), (QStringList{"export-choice-a", "1", "<img src=\"" + image + "pic-c\">甲 it's", "1",
                                             "export-choice"}));
        QCOMPARE(options.at(1), (QStringList{"export-choice-b", "2", "乙", "1", "export-choice"}));
        const QList<QStringList> images = rows("CMS_Image", 10, "c1");
        QCOMPARE(images.size(), 3);
        const QStringList names{"pic-a.png", "pic-b.jpeg", "pic-c.png"};
        for (int i = 0; i < 3; ++i) {
            const QByteArray bytes =
                ZvCommon::getByteArrayFromFile(ZvTest::sourceDir() + "/tools/central/demo/quvoma/" + names.at(i));
            QCOMPARE(images.at(i).mid(0, 3),
                     (QStringList{names.at(i).section('.', 0, 0), names.at(i), QString::number(bytes.size())}));
            const QString stored = mariadb("use " + db + "; select hex(c4) from CMS_Image where c2='" + names.at(i) + "';");
            QCOMPARE(QByteArray::fromHex(stored.trimmed().toLatin1()), bytes); // @content
            QVERIFY(images.at(i).at(4) != "NULL"); // getdate()
            const bool option = i == 2;
            QCOMPARE(images.at(i).mid(5), (QStringList{"1", zero, zero, option ? zero : "export-choice",
                                                       option ? "export-choice-a" : zero}));
        }
        const QString material =
            QString::fromUtf8(ZvCommon::getByteArrayFromFile(ZvTest::sourceDir() + "/tools/central/demo/quvoma/op-material.txt"));
        QCOMPARE(rows("Zizezizidi_RUDMaterial", 6, "c1"),
                 (QList<QStringList>{{"op-material.txt", "", material, QString::number(material.size()), "1",
                                      "export-operation"}}));
        const QString standard =
            QString::fromUtf8(ZvCommon::getByteArrayFromFile(ZvTest::sourceDir() + "/tools/central/demo/quvoma/op-standard.txt"));
        QCOMPARE(rows("Zizezizidi_RUDRule", 6, "c1"),
                 (QList<QStringList>{{"op-standard.txt", "", standard, QString::number(standard.size()), "1",
                                      "export-operation"}}));
        QCOMPARE(rows("Zizezizidi_RUDRuleItem", 12, "c1"),
                 (QList<QStringList>{{"pt-1", "1", "字体 '标题'", "1", "字体名称", "4", "font", "name", "黑体", "1",
                                      "export-operation", "非空"},
                                     {"pt-2", "2", "段落", "5", "行距 it's", "6", "", "spacing", "1.5", "1",
                                      "export-operation", ""}}));
        mariadb("drop database " + db + ";");
    }

    // JQ started from its folder on the stand-in's authoring page: the page's
    // export of the choice question writes the package with its images.
    void jqProgramExportsFromItsFolder()
    {
        QTemporaryDir jqFolder;
        QTemporaryDir sockets; // the client's channel of this program only
        const QString root = jqFolder.path() + "/";
        QVERIFY(ZvClientTest::copyClientFiles(jqFolder.path()));
        QVERIFY(ZvClientTest::copyClientLibraries(jqFolder.path()));
        // Its first page (web/aa.htm of a type 2 client) goes on to the
        // authoring page that its tool menu names, which exports the choice
        // question once loaded.
        QVERIFY(ZvCommon::WriteStrFromFile(root + "config/app.xml",
                                           ZvCommon::getByteArrayFromFile(clientDir.path() + "/config/app.xml")));
        QVERIFY(ZvCommon::WriteStrFromFile(root + "config/config.xml", "<config type=\"2\" objectstoreurl=\""
                                                                           + centralBase + "quvoma/\"/>"));
        QVERIFY(ZvCommon::WriteStrFromFile(root + "web/aa.htm", "<html><body><script>location.href = '" + centralBase
                                                                    + "authoring/teacher.html#export-choice';"
                                                                      "</script></body></html>"));
        QProcess jq;
        QVERIFY(ZvClientTest::startJq(jq, jqFolder.path(), sockets.path()));
        const QString path = root + "xml/C07export-choice.xml";
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path), 60000);
        ZvClientTest::stopJq(jq);
        QDomDocument file;
        QVERIFY(file.setContent(ZvCommon::getByteArrayFromFile(path)));
        QCOMPARE(file.documentElement().firstChildElement("questionguid").text(), QString("export-choice"));
        QCOMPARE(file.documentElement().elementsByTagName("img").size(), 3);
        QCOMPARE(file.documentElement().elementsByTagName("option").size(), 2);
    }

    // A package made here goes up whole with the page's upload function.
    void exportedPackageUploads()
    {
        exportPackage("export-operation", "E05");
        chosenFile = clientDir.path() + "/xml/E05export-operation.xml";
        const QString text = QString::fromUtf8(ZvCommon::getByteArrayFromFile(chosenFile));
        QVERIFY(text.contains("<RUDRuleItem>"));
        js(page, "zvplus.UpLoadXMLtoQuestion('p1', 'u1')");
        QCOMPARE(closerPtr->texts.last(), QString("OK上传成功"));
        const QJsonArray questions =
            QJsonDocument::fromJson(centralGet("zvtest/authoring/received").toUtf8()).object().value("questions").toArray();
        QCOMPARE(questions.size(), 1);
        QCOMPARE(questions.at(0).toObject().value("questionguid").toString(), QString("export-operation"));
        QCOMPARE(questions.at(0).toObject().value("text").toString(), text);
        chosenFile.clear();
    }

    void knowledgeContent()
    {
        const QString path = drives.path() + "/c/kp.xml";
        QFile::remove(path);
        QCOMPARE(js(page, "zvplus.knowledgecontent()").toString(), QString());
        QDir().mkpath(drives.path() + "/c");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QString("<kp>知识点</kp>").toUtf8() + QByteArray(1, '\0') + "tail");
        file.close();
        QCOMPARE(js(page, "zvplus.knowledgecontent()").toString(), QString("<kp>知识点</kp>"));
    }

    // A document package opens in a fresh folder below the author's folder.
    void openOprationDocUnpacksBelowTheAuthorFolder()
    {
        const QString packed = centralGet("authoring/material?name=word");
        QVERIFY(!packed.isEmpty());
        ModalAnswer &closer = *closerPtr;
        js(page, "zvplus.openOprationDoc('" + base64(packed) + "', '')");
        QVERIFY(closer.texts.isEmpty());
        QCOMPARE(openedFolders.size(), 1);
        const QString folder = openedFolders.first();
        QVERIFY(folder.startsWith(authorFolder() + "/{"));
        QVERIFY(QFile::exists(folder + "doc/answer.xml"));
        // Garbage does not unpack: message 202, the folder is still shown.
        openedFolders.clear();
        js(page, "zvplus.openOprationDoc('" + base64("garbage") + "', '')");
        QCOMPARE(closer.texts, QStringList{tip(202)});
        QCOMPARE(openedFolders.size(), 1);
    }

    // The local model test reads the model files of the current folder into
    // the teacher dialog and hides the page's tab area.
    void assesopendocOpensTheLocalModel_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("categories");
        QTest::addColumn<bool>("office");
        QTest::newRow("network settings") << 26 << 1 << false;
        QTest::newRow("word") << 7 << 0 << true;
        QTest::newRow("no model files") << 25 << 0 << false;
    }

    void assesopendocOpensTheLocalModel()
    {
        QFETCH(int, type);
        QFETCH(int, categories);
        QFETCH(bool, office);
        QTemporaryDir current;
        const QString saved = QDir::currentPath();
        QVERIFY(QDir().mkpath(current.path() + "/config"));
        ZvCommon::WriteStrFromFile(current.path() + "/config/AAMIP.xml",
                                   QString("<k><c><category name=\"网络\"><point name=\"地址\"/></category></c></k>"));
        ZvCommon::WriteStrFromFile(current.path() + "/config/tt.xml",
                                   QString("<RUD><a/><b/><c/><d/><items><i><value>1</value></i></items></RUD>"));
        QVERIFY(QDir::setCurrent(current.path()));
        window->teacherDialog->capturepara = false;
        const bool opened = js(page, QString("zvplus.assesopendoc(%1)").arg(type)).toBool();
        QDir::setCurrent(saved);
        QVERIFY(opened);
        TeacherDialog *teacher = window->teacherDialog;
        QVERIFY(teacher->isVisible());
        QCOMPARE(child<QComboBox>("knowledgetext")->count(), categories);
        QCOMPARE(child<QTableWidget>("tableWidgetdaan")->rowCount(), 1);
        QCOMPARE(teacher->capturepara, office);
        QCOMPARE(teacher->component, page->assessComponent);
        QVERIFY(page->hiddenTabArea && page->hiddenTabArea->isHidden());
        page->hiddenTabArea->show();
        teacher->close();
    }

    void inibasedataNeedsTheExactAnswer()
    {
        page->assessComponent->dynamicCall("getusercode(const QString&,QString&,QString)",
                                           {QString("zvauthor"), QString("k"), QString("f1")});
        ModalAnswer &closer = *closerPtr;
        QVERIFY(js(page, "zvplus.inibasedata()").toBool());
        QVERIFY(QFile::exists(authorFolder() + "/f1/doc/answer.xml"));
        js(page, "getMaterialDownloadInfo = function() { return 'OK+/authoring/teacher.html'; }");
        QVERIFY(!js(page, "zvplus.inibasedata()").toBool());
        QCOMPARE(closer.texts, QStringList{tip(202)});
    }

    // 编辑标准答案 on the network-settings question: the dialog at the right
    // edge with the categories, the component's view and the stored points.
    void standardDialogShowsTheQuestion()
    {
        openIpQuestion();
        TeacherDialog *teacher = window->teacherDialog;
        QCOMPARE(teacher->windowTitle(), QString("知识点编辑"));
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(teacher->x(), area.right() - teacher->width());
        QCOMPARE(teacher->y(), area.bottom() - 700);
        QVERIFY(!window->isVisible());
        QVERIFY(child<QGroupBox>("groupstdBox")->isVisibleTo(teacher));
        QVERIFY(child<QGroupBox>("grouplibBox")->isHidden());
        QVERIFY(child<QGroupBox>("groupBox")->isHidden());
        QComboBox *combo = child<QComboBox>("knowledgetext");
        QCOMPARE(combo->count(), 2);
        QCOMPARE(combo->itemText(0), QString("IP设置"));
        QTableWidget *knowledge = child<QTableWidget>("tableWidget");
        QCOMPARE(knowledge->rowCount(), 2);
        QCOMPARE(knowledge->item(1, 1)->text(), QString("子网掩码"));
        for (int row = 0; row < 2; ++row)
            QVERIFY(!qobject_cast<QCheckBox *>(knowledge->cellWidget(row, 0))->isChecked());
        QTableWidget *points = child<QTableWidget>("tableWidgetdaan");
        QCOMPARE(points->columnCount(), 7);
        QCOMPARE(points->horizontalHeaderItem(4)->text(), QString("伪测评表达式"));
        QCOMPARE(points->rowCount(), 1);
        QCOMPARE(points->item(0, 3)->text(), QString("192.168.1.1"));
        QCOMPARE(points->currentRow(), 0);
        QVERIFY(!child<QPushButton>("recoveryButton")->isEnabled());
        // The component's view of our task programs: 参数 alone.
        QCOMPARE(child<QLabel>("paralabel")->text(), QString("参数"));
        QVERIFY(child<QLineEdit>("para")->isVisibleTo(teacher));
        for (const char *hidden : {"jielabel", "jieedit", "seriallabel", "serialid"})
            QVERIFY2(child<QWidget>(hidden)->isHidden(), hidden);
        QCOMPARE(child<QLabel>("helppara")->text(), QString("在本地连接的属性中设置 IP 地址"));
        // Another category: its points and its hint; the expression is emptied.
        child<QLineEdit>("pseudoevaluation_text")->setText("=1");
        combo->setCurrentIndex(1);
        QCOMPARE(knowledge->rowCount(), 1);
        QCOMPARE(knowledge->item(0, 1)->text(), QString("默认网关"));
        QCOMPARE(child<QLabel>("helppara")->text(), QString("设置默认网关"));
        QVERIFY(child<QLineEdit>("pseudoevaluation_text")->text().isEmpty());
        QVERIFY(child<QLineEdit>("para")->isVisibleTo(teacher));
    }

    // Appends measure the ticked points in the standard document; a matching
    // point is updated; deletions come in batches that undo newest first.
    void appendDeleteAndUndo()
    {
        openIpQuestion();
        append(0, "ipset/Ipaddress");
        append(1, "ipset/mask");
        QCOMPARE(column(2), QStringList({"(ipset/gateway)", "(ipset/Ipaddress)", "(ipset/mask)"}));
        QCOMPARE(column(3), QStringList({"192.168.1.1", "192.168.1.10", "255.255.255.0"}));
        QCOMPARE(column(6), QStringList({"AAMIP", "AAMIP", "AAMIP"}));
        // A click on a cell copies its text.
        QTableWidget *points = child<QTableWidget>("tableWidgetdaan");
        QApplication::clipboard()->setText("before");
        QTest::mouseClick(points->viewport(), Qt::LeftButton, {}, points->visualItemRect(points->item(1, 3)).center());
        QCOMPARE(QApplication::clipboard()->text(), QString("192.168.1.10"));
        QTableWidget *knowledge = child<QTableWidget>("tableWidget");
        QVERIFY(!qobject_cast<QCheckBox *>(knowledge->cellWidget(0, 0))->isChecked());
        // Nothing ticked: nothing asked, nothing added.
        child<QPushButton>("pushButton_9")->click();
        QCOMPARE(column(3).size(), 3);
        // The same point again with another weight (an empty one counts as 1).
        child<QLineEdit>("weightspin")->setText("3");
        append(0, "ipset/Ipaddress");
        QCOMPARE(column(5), QStringList({"1", "3", "1"}));
        child<QLineEdit>("weightspin")->clear();
        append(0, "ipset/Ipaddress");
        QCOMPARE(child<QLineEdit>("weightspin")->text(), QString("1"));
        QCOMPARE(column(5), QStringList({"1", "1", "1"}));

        QPushButton *remove = child<QPushButton>("deleteDefinition");
        QPushButton *undo = child<QPushButton>("recoveryButton");
        remove->click(); // nothing ticked
        QVERIFY(!undo->isEnabled());
        tick("tableWidgetdaan", 1);
        tick("tableWidgetdaan", 2);
        remove->click();
        QCOMPARE(column(3), QStringList{"192.168.1.1"});
        QVERIFY(undo->isEnabled());
        QVERIFY(child<QPushButton>("recoverylibbtn")->isEnabled());
        tick("tableWidgetdaan", 0);
        remove->click();
        QCOMPARE(column(3), QStringList());
        undo->click();
        QCOMPARE(column(3), QStringList{"192.168.1.1"});
        QVERIFY(undo->isEnabled());
        undo->click();
        QCOMPARE(column(3), QStringList({"192.168.1.1", "192.168.1.10", "255.255.255.0"}));
        QVERIFY(!undo->isEnabled());
        QVERIFY(!child<QPushButton>("recoverylibbtn")->isEnabled());

        // 清空 (hidden by every load) empties the list.
        child<QPushButton>("pushButton_2")->click();
        QCOMPARE(column(3), QStringList());
        QVERIFY(window->teacherDialog->tasses->points.isEmpty());
    }

    // 保存关闭: the packed standard, the question body and the points reach
    // the service; the page's success follows and the window comes back.
    void saveHandsEverythingToThePage()
    {
        openIpQuestion();
        append(1, "ipset/mask");
        const QString document = authorDocument();
        QVERIFY(!document.isEmpty());
        child<QPushButton>("closeform")->click();
        QVERIFY2(closerPtr->texts.isEmpty(), qPrintable(closerPtr->texts.join('|')));
        QVERIFY(!window->teacherDialog->isVisible());
        QVERIFY(window->isVisible());
        QVERIFY(page->pagecontext->progressDialog->isHidden());

        const QJsonObject got = received();
        const QJsonArray standards = got.value("standards").toArray();
        QCOMPARE(standards.size(), 1);
        const QJsonObject standard = standards.first().toObject();
        QCOMPARE(standard.value("name").toString(), QString("ip"));
        QCOMPARE(standard.value("filename").toString(), QString("word.txt"));
        const QJsonObject files = standard.value("files").toObject();
        QCOMPARE(files.keys(), QStringList{"answer.xml"});
        QCOMPARE(QByteArray::fromBase64(files.value("answer.xml").toString().toLatin1()),
                 ZvCommon::getByteArrayFromFile(document));

        QMap<QString, QString> pages;
        for (const QJsonValue &entry : got.value("pages").toArray())
            pages.insert(entry.toObject().value("kind").toString(), entry.toObject().value("text").toString());
        QCOMPARE(pageKinds(), QStringList({"question", "rud", "success"}));
        const QString body = pages.value("question");
        QVERIFY2(body.startsWith("<body") && body.endsWith("</body>"), qPrintable(body));
        QVERIFY(body.contains("192.168.1.10"));
        QCOMPARE(pages.value("success"), QString("1"));
        Tasses stored;
        stored.xmltolist(storedPoints());
        QCOMPARE(stored.points.size(), 2);
        QCOMPARE(stored.points.at(1)->parameter, QString("ipset/mask"));
        QCOMPARE(stored.points.at(1)->value, QString("255.255.255.0"));
        QCOMPARE(stored.points.at(1)->itemDescription, QString("子网掩码"));
    }

    void saveFailureKeepsTheDialog_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<int>("code");
        QTest::newRow("packing") << "dirtostr" << 203;
        QTest::newRow("question body") << "putQuestionContent" << 106;
        QTest::newRow("empty upload address") << "address" << 109;
        QTest::newRow("upload refused") << "upload" << 113;
        QTest::newRow("points") << "putRUDFile" << 111;
    }

    // Each failing step shows its message and leaves the dialog with its
    // lists; the retry saves.
    void saveFailureKeepsTheDialog()
    {
        QFETCH(QString, failing);
        QFETCH(int, code);
        openIpQuestion();
        append(1, "ipset/mask");
        const QString folder = QFileInfo(authorDocument()).absolutePath();
        if (failing == "dirtostr")
            QVERIFY(QDir().rename(folder, folder + ".away"));
        else
            js(page, "failing = '" + failing + "'");
        child<QPushButton>("closeform")->click();
        QCOMPARE(closerPtr->texts, QStringList{tip(code)});
        QVERIFY(window->teacherDialog->isVisible());
        QVERIFY(!window->teacherDialog->isMinimized());
        QVERIFY(page->pagecontext->progressDialog->isHidden());
        QCOMPARE(column(3), QStringList({"192.168.1.1", "255.255.255.0"}));
        QVERIFY(!pageKinds().contains("success"));

        if (failing == "dirtostr")
            QVERIFY(QDir().rename(folder + ".away", folder));
        js(page, "failing = ''");
        closerPtr->texts.clear();
        child<QPushButton>("closeform")->click();
        QVERIFY2(closerPtr->texts.isEmpty(), qPrintable(closerPtr->texts.join('|')));
        QVERIFY(!window->teacherDialog->isVisible());
        QVERIFY(pageKinds().endsWith("success"));
        QVERIFY(!received().value("standards").toArray().isEmpty());
    }

    // A role other than the author's: nothing is uploaded, the teacher is told.
    void saveByAnotherRoleLeaves()
    {
        openIpQuestion();
        js(page, "role = 'reviewer'");
        child<QPushButton>("closeform")->click();
        QCOMPARE(closerPtr->texts, QStringList{tip(ZvTeacherDialog::NotAuthorCode)});
        QVERIFY(!window->teacherDialog->isVisible());
        QVERIFY(window->isVisible());
        QVERIFY(received().value("standards").toArray().isEmpty());
        QVERIFY(pageKinds().isEmpty());
    }

    // JQ started from its folder on its own X display, on the stand-in's
    // authoring page: 编辑标准答案 opens the dialog, two points are ticked and
    // appended with the mouse and keyboard, and 保存关闭 hands the packed
    // standard and the points to the service.
    void jqProgramSavesTheStandardFromItsFolder()
    {
        // The places of the controls, from the same dialog on the same question here.
        openIpQuestion();
        TeacherDialog *teacher = window->teacherDialog;
        auto centre = [teacher](QWidget *widget) { return widget->mapTo(teacher, widget->rect().center()); };
        QTableWidget *knowledge = child<QTableWidget>("tableWidget");
        QPoint ticks[2];
        for (int row = 0; row < 2; ++row) {
            auto *box = qobject_cast<QCheckBox *>(knowledge->cellWidget(row, 0));
            QVERIFY(box);
            QStyleOptionButton option;
            option.initFrom(box);
            ticks[row] = box->mapTo(teacher, box->style()->subElementRect(QStyle::SE_CheckBoxClickRect, &option, box).center());
        }
        const QPoint para = centre(child<QLineEdit>("para"));
        const QPoint append = centre(child<QPushButton>("pushButton_9"));
        const QPoint save = centre(child<QPushButton>("closeform"));
        QCOMPARE(child<QPushButton>("closeform")->text(), QString("保存关闭"));
        teacher->hide();
        window->show();
        QDir(authorFolder()).removeRecursively();
        centralGet("zvtest/authoring/reset");

        ZvClientTest::XDisplay display;
        QVERIFY2(!display.start().isEmpty(), "Xvfb does not start");
        QTemporaryDir jqFolder;
        QTemporaryDir sockets;
        const QString root = jqFolder.path() + "/";
        QVERIFY(ZvClientTest::copyClientFiles(jqFolder.path()));
        QVERIFY(ZvClientTest::copyClientLibraries(jqFolder.path()));
        QVERIFY(ZvCommon::WriteStrFromFile(root + "config/app.xml",
                                           ZvCommon::getByteArrayFromFile(clientDir.path() + "/config/app.xml")));
        QVERIFY(ZvCommon::WriteStrFromFile(root + "config/config.xml", QString("<config type=\"2\"/>")));
        // Its first page goes on to the network-settings question, which
        // presses 编辑标准答案 once loaded.
        QVERIFY(ZvCommon::WriteStrFromFile(root + "web/aa.htm", "<html><body><script>location.href = '" + centralBase
                                                                    + "authoring/teacher.html?question=ip#standard';"
                                                                      "</script></body></html>"));
        QProcess jq;
        QVERIFY(ZvClientTest::startJq(jq, jqFolder.path(), sockets.path(), display.name));
        const QString dialog = display.window(QString::fromUtf8("知识点编辑"));
        QVERIFY2(!dialog.isEmpty(), "the teacher dialog does not show");

        QVERIFY(display.click(dialog, ticks[0]));
        QVERIFY(display.typeInto(dialog, para, "ipset/Ipaddress"));
        QVERIFY(display.click(dialog, append));
        QVERIFY(display.click(dialog, ticks[1]));
        QVERIFY(display.typeInto(dialog, para, "ipset/mask"));
        QVERIFY(display.click(dialog, append));
        QVERIFY(display.click(dialog, save));
        QTRY_VERIFY_WITH_TIMEOUT(pageKinds().contains("success"), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(display.xdo({"search", "--onlyvisible", "--name", "^知识点编辑"}).isNull(), 20000);
        const QString document = authorDocument();
        ZvClientTest::stopJq(jq);

        const QJsonObject got = received();
        const QJsonArray standards = got.value("standards").toArray();
        QCOMPARE(standards.size(), 1);
        QCOMPARE(standards.first().toObject().value("name").toString(), QString("ip"));
        QCOMPARE(standards.first().toObject().value("filename").toString(), QString("word.txt"));
        const QJsonObject files = standards.first().toObject().value("files").toObject();
        QCOMPARE(files.keys(), QStringList{"answer.xml"});
        QVERIFY(!document.isEmpty());
        QCOMPARE(QByteArray::fromBase64(files.value("answer.xml").toString().toLatin1()),
                 ZvCommon::getByteArrayFromFile(document));
        QCOMPARE(pageKinds(), QStringList({"question", "rud", "success"}));
        QCOMPARE(got.value("pages").toArray().last().toObject().value("text").toString(), QString("1"));
        Tasses stored;
        stored.xmltolist(storedPoints());
        QStringList points;
        for (const auto *point : stored.points)
            points << point->parameter + "=" + point->value;
        QCOMPARE(points, QStringList({"ipset/gateway=192.168.1.1", "ipset/Ipaddress=192.168.1.10",
                                      "ipset/mask=255.255.255.0"}));
    }

    // Lab categories take the typed values without the component; Esc and a
    // refused close leave the dialog; 返回 drops the edits.
    void labValuesAndLeaving()
    {
        TeacherDialog *teacher = window->teacherDialog;
        FakeInDialog replaced(teacher);
        FakeComponent *fake = replaced.fake;
        js(page, "getRUDConfig = function() { return 'OK+' + b64('<k><c><category id=\"1\" name=\"实验记录\">"
                 "<point id=\"a\" name=\"记录\"/></category><category id=\"2\" name=\"口语练习\">"
                 "<point id=\"b\" name=\"朗读\"/></category></c></k>'); };"
                 "getRUDFile = function() { return 'OK+' + b64('<rud><flag/><msg/><id/><module/><items/></rud>'); }");
        QVERIFY(js(page, "zvplus.editEnglishStandard()").toBool());
        QCOMPARE(column(3), QStringList());
        child<QLineEdit>("jieedit")->setText(" 第一步 ");
        child<QLineEdit>("serialid")->setText("s1");
        append(0, "打开软件", "addlibDefinitionbtnbtn");
        QCOMPARE(column(3), QStringList{"打开软件"});
        child<QComboBox>("knowledgetext")->setCurrentIndex(1);
        child<QLineEdit>("weightspin")->setText("r1");
        append(0, "你好", "addlibDefinitionbtnbtn");
        QCOMPARE(column(3), QStringList({"打开软件", "你好"}));
        QCOMPARE(fake->calls, QStringList());

        QTest::keyClick(teacher, Qt::Key_Escape);
        QVERIFY(teacher->isVisible());
        closerPtr->confirm = false;
        teacher->close();
        QCOMPARE(closerPtr->texts, QStringList{tip(10)});
        QVERIFY(teacher->isVisible());
        QCOMPARE(column(3).size(), 2);

        // 保存关闭 of a lab item hands the points alone to the page.
        child<QPushButton>("closelibbtn")->click();
        QVERIFY(!teacher->isVisible());
        QVERIFY(window->isVisible());
        QCOMPARE(pageKinds(), QStringList{"rud"});
        Tasses stored;
        stored.xmltolist(storedPoints());
        QCOMPARE(stored.points.size(), 2);
        QCOMPARE(stored.points.at(0)->value, QString("打开软件"));

        // 返回 drops the edits of the opening.
        QVERIFY(js(page, "zvplus.editEnglishStandard()").toBool());
        append(0, "打开软件", "addlibDefinitionbtnbtn");
        QCOMPARE(column(3).size(), 1);
        child<QPushButton>("closeform_2")->click();
        QVERIFY(!teacher->isVisible());
        QVERIFY(window->isVisible());
        QCOMPARE(fake->calls, QStringList{"closedoc"});
        QVERIFY(js(page, "zvplus.editEnglishStandard()").toBool());
        QCOMPARE(column(3), QStringList());
        QCOMPARE(pageKinds(), QStringList{"rud"});
    }

    // With capture on (Word), each activation asks the component once for
    // the selection and fills only the visible fields; a category change
    // asks for its view.
    void activationCapturesTheSelection()
    {
        TeacherDialog *teacher = window->teacherDialog;
        FakeInDialog replaced(teacher);
        FakeComponent *fake = replaced.fake;
        QVERIFY(js(page, "zvplus.editStandard()").toBool());
        QVERIFY(teacher->capturepara);
        QCOMPARE(fake->calls, QStringList{"setobj:1"});
        QVERIFY(child<QLineEdit>("jieedit")->isHidden());
        QCOMPARE(child<QLabel>("seriallabel")->text(), QString("序号"));
        child<QLineEdit>("jieedit")->setText("old");

        auto send = [teacher](QEvent::Type type) {
            QEvent event(type);
            QApplication::sendEvent(teacher, &event);
        };
        send(QEvent::WindowActivate);
        send(QEvent::WindowActivate);
        QCOMPARE(fake->calls.filter("getpara").size(), 1);
        QCOMPARE(fake->calls.last(), QString("getpara:1"));
        QVERIFY(child<QLineEdit>("jieedit")->text().isEmpty());
        QCOMPARE(child<QLineEdit>("serialid")->text(), QString("3"));
        QCOMPARE(child<QLineEdit>("para")->text(), QString("Font.Name"));
        send(QEvent::WindowDeactivate);
        send(QEvent::WindowActivate);
        QCOMPARE(fake->calls.filter("getpara").size(), 2);

        // Category 2's view marks 参数 with "true": hidden.
        child<QComboBox>("knowledgetext")->setCurrentIndex(1);
        QCOMPARE(fake->calls.last(), QString("setobj:2"));
        QVERIFY(child<QLineEdit>("para")->isHidden());
        send(QEvent::WindowDeactivate);
        send(QEvent::WindowActivate);
        QCOMPARE(fake->calls.last(), QString("getpara:2"));
        QVERIFY(child<QLineEdit>("para")->text().isEmpty());

        child<QPushButton>("closeform_3")->click();
        QVERIFY(!teacher->isVisible());
        send(QEvent::WindowActivate); // the capture ended with the dialog
        QCOMPARE(fake->calls.filter("getpara").size(), 3);
    }
};

ZV_TEST(tst_Authoring)
#include "tst_authoring.moc"
