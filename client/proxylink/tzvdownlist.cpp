#include "tzvdownlist.h"

#include "mainwindow.h"
#include "zvcommon.h"
#include "zvcrashguard.h"
#include "zvdownurl.h"
#include "zvdrives.h"
#include "zvtick.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QSaveFile>
#include <QTextStream>
#include <QTime>
#include <QUrl>
#include <QUuid>
#include <QVBoxLayout>

namespace {

const char kClass[] = "TZVDownListDialog";

const char kDivTemplate[] =
    "<div id=\"content1\" style=\"width: 100%; float:left;\"><div style =\"text-align:right; color:#666666; "
    "padding-top:24px;float:left; width:12%\">morvanta</div></div>";

const char kTableTemplate[] =
    "<table id=\"tableid\" style=\"width:84%; height: 82px; float:right\" "
    "onMouseMove=\"this.style.backgroundColor='#f2f2f2'\" onMouseOut=\"this.style.backgroundColor='#ffffff'\">"
    "<tr><td style=\"text-align: center; width:45%\">"
    "<div style=\"width: 60px; float:left\"><img alt=\"\" src=\"filename.jpg\" style=\"height: 38px; width: 38px; "
    "float:left\" /></div>"
    "<div style=\"width: 75%; text-align: justify;\"><a href=\"\" style=\"width:100%; height: 14px; color:#333333\" "
    "id=\"Label1\" onClick=\"zvdn.openfilename(tableid)\">filename.exe</a></div>"
    "<div style=\"width: 75%; text-align: justify;\"><a href=\"\" style=\"width:50%; color:#666666; "
    "font-size:12px;\" id=\"Label2\" onClick=\"opendirectory(tableid)\">在文件夹中显示</a>"
    "<a href=\"\" style=\"width:45%; color:#666666; font-size:12px;\" id=\"Label3\" "
    "onClick=\"removetable(tableid)\">从列表中删除</a></div></td>"
    "<td style=\"width:40%; text-align: center;\"><div style=\"width:80%\">"
    "<label style=\"float:left; width:50%; text-align: left; color:GrayText;font-size:13px;display:none\" "
    "id=\"downid\">下载速度</label>"
    "<label style=\"float:right; width:50%; text-align: right; color:GrayText;font-size:13px;display:none\" "
    "id=\"downusertimeid\">用时</label></div>"
    "<div style=\"width:80%; height: 20px;\" class=\"cent\"><div class=\"Bar\" id=\"barid\" style=\"display:none\">"
    "<div id=\"myCanvasid\" style=\"width:0%;\"></div></div></div></td>"
    "<td style=\"width:15%; text-align: center;\"></td></tr></table>";

// Documents that open with the desktop's handler; anything else is only
// shown in its folder.
bool isDocument(const QString &path)
{
    static const QStringList documents{"doc", "docx", "xls", "xlsx", "ppt", "pptx", "pdf", "txt", "rtf", "csv",
                                       "odt", "ods", "odp", "wps", "et", "dps", "jpg", "jpeg", "png", "gif", "bmp",
                                       "mp3", "wav", "mp4", "avi", "flv", "swf", "zip", "rar", "7z"};
    const QFileInfo info(path);
    return documents.contains(info.suffix().toLower()) && !info.isExecutable();
}

QString addMs(const QString &hms, qint64 ms)
{
    QTime time = QTime::fromString(hms, QStringLiteral("hh:mm:ss"));
    if (!time.isValid())
        time = QTime(0, 0);
    return time.addMSecs(int(ms % 86400000)).toString(QStringLiteral("hh:mm:ss"));
}

// Icon file names come from the list file: keep only safe characters.
QString safeGuid(const QString &guid)
{
    QString result;
    for (const QChar c : guid)
        if (c.isLetterOrNumber() || c == '-' || c == '{' || c == '}')
            result += c;
    return result.isEmpty() ? QStringLiteral("file") : result;
}

} // namespace

TzvDownlistclass::TzvDownlistclass(QObject *parent)
    : QObject(parent)
    , fileguid(QUuid::createUuid().toString())
{
}

std::function<void(const QUrl &)> &ZvDownListDialog::desktopOpener()
{
    static std::function<void(const QUrl &)> opener = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    return opener;
}

ZvDownListDialog::ZvDownListDialog(QWidget *parent)
    : TZVDownListDialog(parent)
{
    setObjectName(QStringLiteral("TZVDownListDialog"));
    resize(720, 470);
    setMinimumSize(720, 470);
    setMaximumSize(720, 470);
    auto *layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    auto *box = new QGroupBox(QStringLiteral("GroupBox"), this);
    box->setObjectName(QStringLiteral("groupBox"));
    box->setMinimumHeight(100);
    layout->addWidget(box);
    divlineEdit = new QLineEdit(box);
    divlineEdit->setObjectName(QStringLiteral("divlineEdit"));
    divlineEdit->setGeometry(-120, -70, 591, 41);
    divlineEdit->setText(QString::fromUtf8(kDivTemplate));
    tablelineEdit = new QLineEdit(box);
    tablelineEdit->setObjectName(QStringLiteral("tablelineEdit"));
    tablelineEdit->setGeometry(60, 20, 601, 41);
    tablelineEdit->setMaxLength(65536);
    tablelineEdit->setText(QString::fromUtf8(kTableTemplate));
    downlist = new TzvDownlistclass(this);
    setWindowTitle(QStringLiteral("下载列表"));
    loadxmltolist();
}

ZvDownListDialog::~ZvDownListDialog()
{
    // Transfers end before their entries go.
    for (const QPointer<TzvDownlistclass> &item : qAsConst(entries))
        if (item && item->downurl)
            item->downurl->cancledown();
}

QString ZvDownListDialog::downfolder()
{
    return QStringLiteral("c:/RODezedaru/");
}

QString ZvDownListDialog::listfile()
{
    return appPath + "web/downxml.xml";
}

TzvDownlistclass *ZvDownListDialog::entry(int id) const
{
    return id > 0 ? entries.value(id).data() : nullptr;
}

TzvDownlistclass *ZvDownListDialog::newentry(QObject *parent)
{
    auto *item = new TzvDownlistclass(parent);
    const int id = ++lastid;
    entries.insert(id, item);
    item->runid = QString::number(id);
    item->mycanvasid = "myCanvas" + item->runid;
    item->downusertimeid = "downusertime" + item->runid;
    item->downid = "down" + item->runid;
    return item;
}

QString ZvDownListDialog::getnamefromdisposition(const QString &text)
{
    const int equals = text.lastIndexOf(QLatin1Char('='));
    return equals < 0 ? text : text.mid(equals + 1);
}

QString ZvDownListDialog::getnewfilename(const QString &given)
{
    QString path = given;
    path.remove(QLatin1Char('"'));
    if (!QFileInfo::exists(ZvDrives::map(path)))
        return path;
    const QFileInfo info(path);
    const QString base = info.path() + "/" + info.completeBaseName();
    const QString suffix = info.suffix();
    for (int n = 1; n <= 999; ++n) {
        const QString candidate = base + "(" + QString::number(n) + ")." + suffix;
        if (!QFileInfo::exists(ZvDrives::map(candidate)))
            return candidate;
    }
    return base;
}

// Name steps of adding: the disposition's name, cut at "?", the folder
// made, unsafe characters replaced, a free name found.
QString ZvDownListDialog::reservename(const QString &given) const
{
    QString name = given;
    const int question = name.indexOf(QLatin1Char('?'));
    if (question >= 1)
        name = name.left(question);
    QDir().mkpath(ZvDrives::map(downfolder()));
    name = ZvCommon::filterspecialusercode(name);
    name.remove(QLatin1Char('"'));
    // "." and ".." name no file in the folder.
    if (!name.isEmpty() && name.count(QLatin1Char('.')) == name.size())
        name = QStringLiteral("download");
    return getnewfilename(downfolder() + name);
}

void ZvDownListDialog::inidata(const QString &url, const QString &name)
{
    zvGuardedVoid(kClass, "inidata", [&] {
        QString base = getnamefromdisposition(name);
        if (base.isEmpty())
            base = url.split(QLatin1Char('/')).last();
        const QString path = reservename(base);
        QFile reserve(ZvDrives::map(path));
        if (!reserve.open(QIODevice::ReadWrite))
            return;
        reserve.close();
        TzvDownlistclass *item = newentry(this);
        item->downurl = new ZvDownUrl(item);
        const QFileInfo info(path);
        item->extname = info.fileName();
        // The folder as the drive path names it ("c:\\RODezedaru"), not a local path.
        item->filepath = path.left(path.lastIndexOf(QLatin1Char('/'))).replace(QLatin1Char('/'), QLatin1Char('\\'));
        item->filename = path;
        item->downurl->ownerkey = item->runid.toInt();
        const QDateTime now = QDateTime::currentDateTime();
        item->fileguid = now.toString(QStringLiteral("yyyy-MM-ddhhmmss"));
        item->divid = now.toString(QStringLiteral("yyyyMMdd"));
        item->downusertime = QStringLiteral("00:00:01");
        item->downstate = QStringLiteral("1");
        item->url = url;
        connect(item->downurl, &ZvDownUrl::downover, this, &ZvDownListDialog::downover);
        connect(item->downurl, &ZvDownUrl::DownProcess, this, &ZvDownListDialog::updateprogress);
        item->downurl->init(url, ZvDrives::map(path));
        item->starttick = ZvTick::count();
        const QString div = item->divid + ":" + item->runid;
        newdivstr = newdivstr.isEmpty() ? div : newdivstr + "," + div;
        downstrlist += item->runid + ",";
        downlist->entrylist << item;
        writelistfile();
        showdownlistpage();
    });
}

void ZvDownListDialog::savefiletolocal(const QByteArray &data, int, const QString &name)
{
    zvGuardedVoid(kClass, "savefiletolocal", [&] {
        const QString path = reservename(getnamefromdisposition(name));
        QFile file(ZvDrives::map(path));
        if (!file.open(QIODevice::ReadWrite | QIODevice::Truncate)) {
            QMessageBox::information(nullptr, QString(), QStringLiteral("文件被占用，请输入其他文件名。"));
            return;
        }
        file.write(data);
        file.close();
        showinfolder(path);
    });
}

void ZvDownListDialog::showinfolder(const QString &path)
{
    desktopOpener()(QUrl::fromLocalFile(QFileInfo(ZvDrives::map(path)).absolutePath()));
}

void ZvDownListDialog::showdownlistpage()
{
    if (mainWindow)
        mainWindow->opendownpage();
}

void ZvDownListDialog::updateprogress(double received, double total, int id)
{
    if (TzvDownlistclass *item = entry(id)) {
        item->downsize = received;
        item->totalsize = total;
    }
}

void ZvDownListDialog::addelapsed(TzvDownlistclass *item, bool restart)
{
    const quint32 now = ZvTick::count();
    item->downusertime = addMs(item->downusertime, qint64(quint32(now - item->starttick)));
    if (restart)
        item->starttick = now;
}

void ZvDownListDialog::downover(int id)
{
    zvGuardedVoid(kClass, "downover", [&] {
        TzvDownlistclass *item = entry(id);
        if (!item || !item->downurl || sender() != item->downurl)
            return;
        addelapsed(item, true);
        ZvDownUrl *transfer = item->downurl;
        item->downsize = double(transfer->recvsize);
        if (transfer->totalsize > 0)
            item->totalsize = double(transfer->totalsize);
        if (transfer->complete) {
            item->downstate = QStringLiteral("4");
            item->totalsize = item->downsize;
            item->downstate = QStringLiteral("2");
        } else if (item->downstate != QLatin1String("3")) {
            item->downstate = QStringLiteral("5");
        }
        writelistfile();
    });
}

QString ZvDownListDialog::getdivhtml(int id)
{
    return zvGuarded(kClass, "getdivhtml", QString(), [&] {
        TzvDownlistclass *item = entry(id);
        if (!item)
            return QString();
        QString html = divlineEdit->text();
        html.replace(QStringLiteral("content1"), item->divid.toHtmlEscaped());
        html.replace(QStringLiteral("morvanta"), item->fileguid.left(10).toHtmlEscaped());
        return html;
    });
}

QString ZvDownListDialog::gettablehtml(int id)
{
    return zvGuarded(kClass, "gettablehtml", QString(), [&] {
        TzvDownlistclass *item = entry(id);
        if (!item)
            return QString();
        const QString folder = appPath + "web/image/";
        QDir().mkpath(folder);
        const QString icon = folder + safeGuid(item->fileguid) + ".png";
        QFileIconProvider().icon(QFileInfo(ZvDrives::map(item->filename))).pixmap(32, 32).save(icon, "PNG");
        QString html = tablelineEdit->text();
        html.replace(QStringLiteral("tableid"), item->runid);
        html.replace(QStringLiteral("filename.jpg"), icon.toHtmlEscaped());
        html.replace(QStringLiteral("filename.exe"), item->extname.toHtmlEscaped());
        html.replace(QStringLiteral("myCanvasid"), item->mycanvasid);
        html.replace(QStringLiteral("barid"), "bar" + item->runid);
        html.replace(QStringLiteral("downusertimeid"), item->downusertimeid);
        html.replace(QStringLiteral("downid"), item->downid);
        html.replace(QStringLiteral("用时"), item->downusertime.toHtmlEscaped());
        html.replace(QStringLiteral("下载速度"), item->speedtext.toHtmlEscaped());
        if (item->totalsize > 0)
            html.replace(QStringLiteral("width:0%;"),
                         "width:" + QString::number(qint64(100 * item->downsize / item->totalsize)) + "%");
        if (item->downstate == QLatin1String("1") || item->downstate == QLatin1String("3")
            || item->downstate == QLatin1String("5"))
            html.replace(QStringLiteral("display:none"), QStringLiteral("display:block"));
        return html;
    });
}

QString ZvDownListDialog::Getdownvalue(int id)
{
    return zvGuarded(kClass, "Getdownvalue", QStringLiteral("0kbs,0,1"), [&] {
        TzvDownlistclass *item = entry(id);
        if (!item || item->totalsize <= 0)
            return QStringLiteral("0kbs,0,1");
        const double step = item->downsize - item->lastdownsize;
        QString speed;
        if (step < 1000000)
            speed = QString::number(step / 1024, 'f', 1) + "kbs,";
        else if (step < 1000000000)
            speed = QString::number(step / 1024 / 1024, 'f', 1) + "mbs,";
        item->lastdownsize = item->downsize;
        return speed + QString::number(qint64(100 * item->downsize / item->totalsize)) + "," + item->downstate;
    });
}

QString ZvDownListDialog::Getdownstrlist()
{
    return downstrlist;
}

QString ZvDownListDialog::adddivfromlist()
{
    return zvGuarded(kClass, "adddivfromlist", QString(), [&] {
        QString text;
        for (TzvDownlistclass *item : qAsConst(downlist->entrylist))
            text += item->divid + ":" + item->runid + ",";
        if (text.size() > 2)
            text.chop(1);
        return text;
    });
}

QString ZvDownListDialog::addnewdivfromlist()
{
    const QString text = newdivstr;
    newdivstr.clear();
    return text;
}

void ZvDownListDialog::stopdown(int id)
{
    zvGuardedVoid(kClass, "stopdown", [&] {
        TzvDownlistclass *item = entry(id);
        if (!item)
            return;
        item->downstate = QStringLiteral("3");
        if (item->downurl)
            item->downurl->cancledown();
        addelapsed(item, false);
        writelistfile();
    });
}

void ZvDownListDialog::startdown(int id)
{
    zvGuardedVoid(kClass, "startdown", [&] {
        TzvDownlistclass *item = entry(id);
        // A finished file or a transfer that still runs is left alone.
        if (!item || item->downstate == QLatin1String("2") || item->url.isEmpty()
            || (item->downurl && !item->downurl->ended && item->downstate == QLatin1String("1")))
            return;
        delete item->downurl; // a cancelled transfer is waited for
        const QString path = ZvDrives::map(item->filename);
        const qint64 have = QFileInfo(path).size();
        const qint64 total = qint64(item->totalsize);
        item->downurl = new ZvDownUrl(item);
        item->downurl->ownerkey = id;
        connect(item->downurl, &ZvDownUrl::downover, this, &ZvDownListDialog::downover);
        connect(item->downurl, &ZvDownUrl::DownProcess, this, &ZvDownListDialog::updateprogress);
        item->downsize = double(have);
        item->downurl->Resumebrokentransfer(item->url, path, have, total > 0 ? total - 1 : 0);
        downstrlist += item->runid + ",";
        item->downstate = QStringLiteral("1");
        item->starttick = ZvTick::count();
        writelistfile();
    });
}

void ZvDownListDialog::clearfromlist(int id)
{
    zvGuardedVoid(kClass, "clearfromlist", [&] {
        TzvDownlistclass *item = entry(id);
        if (!item)
            return;
        if (item->downurl)
            item->downurl->cancledown();
        downlist->entrylist.removeOne(item);
        writelistfile();
    });
}

// Takes every whole id equal to text out of the started list.
void ZvDownListDialog::clearfromdownstr(QString text)
{
    QStringList kept;
    for (const QString &id : downstrlist.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (id != text)
            kept << id;
    downstrlist = kept.isEmpty() ? QString() : kept.join(QLatin1Char(',')) + ",";
}

void ZvDownListDialog::removetable(int id)
{
    zvGuardedVoid(kClass, "removetable", [&] {
        TzvDownlistclass *item = entry(id);
        if (!item)
            return;
        clearfromlist(id);
        clearfromdownstr(item->runid);
    });
}

void ZvDownListDialog::clearlist()
{
    zvGuardedVoid(kClass, "clearlist", [&] {
        const QList<TzvDownlistclass *> items = downlist->entrylist;
        for (TzvDownlistclass *item : items)
            if (item->downstate == QLatin1String("1"))
                stopdown(item->runid.toInt());
        downlist->entrylist.clear();
        writelistfile();
    });
}

void ZvDownListDialog::opendirectory(int id)
{
    zvGuardedVoid(kClass, "opendirectory", [&] {
        if (id == 0) {
            desktopOpener()(QUrl::fromLocalFile(ZvDrives::map(downfolder())));
            return;
        }
        if (TzvDownlistclass *item = entry(id))
            showinfolder(item->filename);
    });
}

void ZvDownListDialog::openfilename(int id)
{
    zvGuardedVoid(kClass, "openfilename", [&] {
        TzvDownlistclass *item = entry(id);
        if (!item || item->downstate != QLatin1String("2"))
            return;
        const QString name = QFileInfo(item->extname).fileName();
        const QString path = ZvDrives::map(downfolder() + name);
        if (isDocument(path))
            desktopOpener()(QUrl::fromLocalFile(path));
        else
            showinfolder(downfolder() + name);
    });
}

void ZvDownListDialog::writelistfile()
{
    QDomDocument document;
    QDomElement root = document.createElement(QStringLiteral("root"));
    document.appendChild(root);
    for (TzvDownlistclass *item : qAsConst(downlist->entrylist)) {
        QDomElement node = document.createElement(QStringLiteral("node"));
        node.setAttribute(QStringLiteral("fileguid"), item->fileguid);
        node.setAttribute(QStringLiteral("filename"), item->filename);
        node.setAttribute(QStringLiteral("extname"), item->extname);
        node.setAttribute(QStringLiteral("filepath"), item->filepath);
        node.setAttribute(QStringLiteral("downstate"),
                          item->downstate == QLatin1String("1") ? QStringLiteral("3") : item->downstate);
        node.setAttribute(QStringLiteral("lastdownsize"), QStringLiteral("0"));
        node.setAttribute(QStringLiteral("downusertime"), item->downusertime);
        node.setAttribute(QStringLiteral("totalsize"), QString::number(qint64(item->totalsize)));
        node.setAttribute(QStringLiteral("downsize"), QString::number(qint64(item->downsize)));
        node.setAttribute(QStringLiteral("url"), item->url);
        node.setAttribute(QStringLiteral("divid"), item->divid);
        root.appendChild(node);
    }
    QSaveFile file(listfile());
    if (!file.open(QIODevice::WriteOnly))
        return;
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    document.save(stream, 4);
    stream.flush();
    file.commit();
}

void ZvDownListDialog::savelisttoxml()
{
    zvGuardedVoid(kClass, "savelisttoxml", [&] {
        for (TzvDownlistclass *item : qAsConst(downlist->entrylist)) {
            if (item->downstate != QLatin1String("1"))
                continue;
            addelapsed(item, true);
            if (item->downurl)
                item->downurl->cancledown();
        }
        writelistfile();
    });
}

void ZvDownListDialog::loadxmltolist()
{
    zvGuardedVoid(kClass, "loadxmltolist", [&] {
        QFile file(listfile());
        if (!file.exists() || !file.open(QIODevice::ReadOnly))
            return;
        downlist->entrylist.clear();
        QDomDocument document;
        document.setContent(&file);
        for (QDomNode node = document.documentElement().firstChild(); !node.isNull(); node = node.nextSibling()) {
            const QDomElement element = node.toElement();
            if (element.isNull() || element.attribute(QStringLiteral("downstate")) != QLatin1String("2"))
                continue;
            TzvDownlistclass *item = newentry(this);
            item->divid = element.attribute(QStringLiteral("divid"));
            item->fileguid = element.attribute(QStringLiteral("fileguid"));
            item->filename = element.attribute(QStringLiteral("filename"));
            item->extname = element.attribute(QStringLiteral("extname"));
            item->downstate = element.attribute(QStringLiteral("downstate"));
            item->downusertime = element.attribute(QStringLiteral("downusertime"));
            item->url = element.attribute(QStringLiteral("url"));
            item->totalsize = double(element.attribute(QStringLiteral("totalsize")).toLongLong());
            item->downsize = double(element.attribute(QStringLiteral("downsize")).toLongLong());
            item->downimgid = "downimg" + item->runid;
            downlist->entrylist << item;
        }
    });
}
