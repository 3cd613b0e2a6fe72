#include "zvmenu.h"

#include <QMenuBar>

ZvMenu::ZvMenu(QWidget *parent)
    : QMenu(parent)
    , m_bar(qobject_cast<QMenuBar *>(parent))
{
    QMenu *file = menu(QT_TR_NOOP("文件&F)"));
    QMenu *newMenu = submenu(file, QT_TR_NOOP("新建(&N)"));
    entry(newMenu, QT_TR_NOOP("窗口(&W)"));
    newMenu->addSeparator();
    entry(newMenu, QT_TR_NOOP("邮件(&M)"));
    entry(newMenu, QT_TR_NOOP("发布信息(&P)"));
    entry(newMenu, QT_TR_NOOP("联系人(&C)"));
    entry(newMenu, QT_TR_NOOP("Internet 呼叫(&I)"));
    entry(file, QT_TR_NOOP("打开(&O)                    Ctrl+O"));
    entry(file, QT_TR_NOOP("用Micrsoft Office Excel编辑(&D)"));
    entry(file, QT_TR_NOOP("保存(&S)                     Ctrl+S"));
    QAction *saveAs = entry(file, QT_TR_NOOP("另存为(&A)"));
    file->addSeparator();
    entry(file, QT_TR_NOOP("页面设置(&U)"));
    entry(file, QT_TR_NOOP("打印(&P)                     Ctrl+P"));
    entry(file, QT_TR_NOOP("打印预览(&V)"));
    file->addSeparator();
    QMenu *send = submenu(file, QT_TR_NOOP("发送(&E)"));
    entry(send, QT_TR_NOOP("电子邮件页面(&P)"));
    entry(send, QT_TR_NOOP("电子邮件链接(&L)"));
    entry(send, QT_TR_NOOP("桌面快捷方式(&S)"));
    entry(file, QT_TR_NOOP("导入和导出(&I)"));
    QMenu *addSite = submenu(file, QT_TR_NOOP("将此站点添加到(&D)"));
    entry(addSite, QT_TR_NOOP("受信任的站点区域(&T)"));
    entry(addSite, QT_TR_NOOP("本地Intranet区域(&L)"));
    file->addSeparator();
    entry(file, QT_TR_NOOP("属性(&R)"));
    entry(file, QT_TR_NOOP("脱机工作(&W)"));
    entry(file, QT_TR_NOOP("关闭(&C)"));

    QMenu *edit = menu(QT_TR_NOOP("编辑(&E)"));
    entry(edit, QT_TR_NOOP("剪贴(&T)                     Ctrl+X"));
    entry(edit, QT_TR_NOOP("复制(&T)                     Ctrl+C"));
    entry(edit, QT_TR_NOOP("粘贴(&T)                     Ctrl+V"));
    edit->addSeparator();
    entry(edit, QT_TR_NOOP("全选(&T)                     Ctrl+A"));
    edit->addSeparator();
    entry(edit, QT_TR_NOOP("查找(在当前页)(&T)       Ctrl+F"));

    QMenu *view = menu(QT_TR_NOOP("查看(&V)"));
    QMenu *toolbars = submenu(view, QT_TR_NOOP("工具栏(&T)"));
    entry(toolbars, QT_TR_NOOP("标准按钮&(&S)"), true);
    entry(toolbars, QT_TR_NOOP("地址栏(&A)"), true);
    entry(toolbars, QT_TR_NOOP("链接(&L)"), true);
    toolbars->addSeparator();
    entry(toolbars, QT_TR_NOOP("锁定工具栏(&B)"), true);
    entry(toolbars, QT_TR_NOOP("自定义(&C)"));
    entry(view, QT_TR_NOOP("状态栏(&B)"), true);
    QMenu *bars = submenu(view, QT_TR_NOOP("浏览器栏(&E)"));
    entry(bars, QT_TR_NOOP("搜索(&S)            Ctrl+E"));
    entry(bars, QT_TR_NOOP("收藏夹(&F)         Ctrl+I"));
    entry(bars, QT_TR_NOOP("历史记录(&H)      Ctrl+H"));
    entry(bars, QT_TR_NOOP("信息检索(&R)"));
    entry(bars, QT_TR_NOOP("文件夹(&O)"));
    bars->addSeparator();
    entry(bars, QT_TR_NOOP("每日提醒(&T)"));
    entry(bars, QT_TR_NOOP("讨论(&D)"));
    view->addSeparator();
    QMenu *goTo = submenu(view, QT_TR_NOOP("转到(&O)"));
    entry(goTo, QT_TR_NOOP("后退(&B)"));
    entry(goTo, QT_TR_NOOP("前进(&F)"));
    entry(goTo, QT_TR_NOOP("主页(&H)"));
    entry(view, QT_TR_NOOP("停止(&P)"));
    entry(view, QT_TR_NOOP("刷新(&R)"));
    view->addSeparator();
    QMenu *textSize = submenu(view, QT_TR_NOOP("文字大小(&X)"));
    entry(textSize, QT_TR_NOOP("最大(&G)"));
    entry(textSize, QT_TR_NOOP("较小(&L)"));
    entry(textSize, QT_TR_NOOP("中(&M)"));
    entry(textSize, QT_TR_NOOP("较小(&S)"));
    entry(textSize, QT_TR_NOOP("最小(&A)"));
    QMenu *encoding = submenu(view, QT_TR_NOOP("编码(&D)"));
    entry(encoding, QT_TR_NOOP("自动选择"));
    encoding->addSeparator();
    entry(encoding, QT_TR_NOOP("简体中文(GB2312)"));
    entry(encoding, QT_TR_NOOP("Uniode(UTF-8)"));
    encoding->addSeparator();
    entry(encoding, QT_TR_NOOP("从左到右的文档"));
    entry(encoding, QT_TR_NOOP("从右到左的文档"));
    view->addSeparator();
    entry(view, QT_TR_NOOP("源文件(&C)"));
    entry(view, QT_TR_NOOP("隐私报告(&V)"));
    entry(view, QT_TR_NOOP("全屏显示(&F)"));

    QMenu *favourites = menu(QT_TR_NOOP("收藏(&A)"));
    QAction *addFavourite = entry(favourites, QT_TR_NOOP("添加到收藏夹(&A)"));
    QAction *organise = entry(favourites, QT_TR_NOOP("整理收藏夹(&O)"));

    QMenu *tools = menu(QT_TR_NOOP("工具(&T)"));
    QMenu *mail = submenu(tools, QT_TR_NOOP("邮件和新闻(&M)"));
    entry(mail, QT_TR_NOOP("阅读邮件(&M)"));
    entry(mail, QT_TR_NOOP("新建邮件(&W)"));
    entry(mail, QT_TR_NOOP("发送连接(&L)"));
    entry(mail, QT_TR_NOOP("发送网页(&P)"));
    mail->addSeparator();
    entry(mail, QT_TR_NOOP("阅读新闻(&N)"));
    QMenu *popups = submenu(tools, QT_TR_NOOP("弹出窗口阻止程序(&P)"));
    entry(popups, QT_TR_NOOP("关闭弹出窗口阻止程序(&B)"));
    entry(popups, QT_TR_NOOP("弹出窗口阻止程序设置(&P)"));
    entry(tools, QT_TR_NOOP("管理加载项(&A)"));
    entry(tools, QT_TR_NOOP("同步(&A)"));
    entry(tools, QT_TR_NOOP("Windows Update(&U)"));
    tools->addSeparator();
    QAction *options = entry(tools, QT_TR_NOOP("Internet 选项(&O)"));

    QMenu *help = menu(QT_TR_NOOP("帮助(&H)"));
    entry(help, QT_TR_NOOP("目录和索引(&C)"));
    entry(help, QT_TR_NOOP("每日提示(&D)"));
    entry(help, QT_TR_NOOP("Netscape(&N)"));
    entry(help, QT_TR_NOOP("联机支持(&S)"));
    entry(help, QT_TR_NOOP("发送反馈意见(&K)"));
    entry(help, QT_TR_NOOP("增强的安全配置(&E)"));
    help->addSeparator();
    entry(help, QT_TR_NOOP("关于Internet Explorer(&A)"));

    connect(saveAs, &QAction::triggered, this, &ZvMenu::pushsavebutton);
    connect(options, &QAction::triggered, this, &ZvMenu::pushsettingbutton);
    connect(addFavourite, &QAction::triggered, this, &ZvMenu::pushcollectionaddbutton);
    connect(organise, &QAction::triggered, this, &ZvMenu::pusharrangementbutton);
}

QMenu *ZvMenu::menu(const char *title)
{
    QMenu *made = m_bar ? m_bar->addMenu(tr(title)) : addMenu(tr(title));
    m_items << made;
    return made;
}

QMenu *ZvMenu::submenu(QMenu *parent, const char *title)
{
    QMenu *made = parent->addMenu(tr(title));
    m_items << made;
    return made;
}

QAction *ZvMenu::entry(QMenu *parent, const char *text, bool checkable)
{
    QAction *made = parent->addAction(tr(text));
    made->setCheckable(checkable);
    m_items << made;
    return made;
}
