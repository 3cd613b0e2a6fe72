#include "zvmenu.h"

#include <QCoreApplication>
#include <QMenuBar>

namespace {

enum Kind { Menu, Entry, Checkable, Separator };

struct Item
{
    int depth; // 0: on the bar
    Kind kind;
    const char *caption;
};

// The whole tree in creation order; keys after the spaces are caption text.
const Item Tree[] = {
    {0, Menu, "文件&F)"},
    {1, Menu, "新建(&N)"},
    {2, Entry, "窗口(&W)"},
    {2, Separator, nullptr},
    {2, Entry, "邮件(&M)"},
    {2, Entry, "发布信息(&P)"},
    {2, Entry, "联系人(&C)"},
    {2, Entry, "Internet 呼叫(&I)"},
    {1, Entry, "打开(&O)                    Ctrl+O"},
    {1, Entry, "用Micrsoft Office Excel编辑(&D)"},
    {1, Entry, "保存(&S)                     Ctrl+S"},
    {1, Entry, "另存为(&A)"},
    {1, Separator, nullptr},
    {1, Entry, "页面设置(&U)"},
    {1, Entry, "打印(&P)                     Ctrl+P"},
    {1, Entry, "打印预览(&V)"},
    {1, Separator, nullptr},
    {1, Menu, "发送(&E)"},
    {2, Entry, "电子邮件页面(&P)"},
    {2, Entry, "电子邮件链接(&L)"},
    {2, Entry, "桌面快捷方式(&S)"},
    {1, Entry, "导入和导出(&I)"},
    {1, Menu, "将此站点添加到(&D)"},
    {2, Entry, "受信任的站点区域(&T)"},
    {2, Entry, "本地Intranet区域(&L)"},
    {1, Separator, nullptr},
    {1, Entry, "属性(&R)"},
    {1, Entry, "脱机工作(&W)"},
    {1, Entry, "关闭(&C)"},
    {0, Menu, "编辑(&E)"},
    {1, Entry, "剪贴(&T)                     Ctrl+X"},
    {1, Entry, "复制(&T)                     Ctrl+C"},
    {1, Entry, "粘贴(&T)                     Ctrl+V"},
    {1, Separator, nullptr},
    {1, Entry, "全选(&T)                     Ctrl+A"},
    {1, Separator, nullptr},
    {1, Entry, "查找(在当前页)(&T)       Ctrl+F"},
    {0, Menu, "查看(&V)"},
    {1, Menu, "工具栏(&T)"},
    {2, Checkable, "标准按钮&(&S)"},
    {2, Checkable, "地址栏(&A)"},
    {2, Checkable, "链接(&L)"},
    {2, Separator, nullptr},
    {2, Checkable, "锁定工具栏(&B)"},
    {2, Entry, "自定义(&C)"},
    {1, Checkable, "状态栏(&B)"},
    {1, Menu, "浏览器栏(&E)"},
    {2, Entry, "搜索(&S)            Ctrl+E"},
    {2, Entry, "收藏夹(&F)         Ctrl+I"},
    {2, Entry, "历史记录(&H)      Ctrl+H"},
    {2, Entry, "信息检索(&R)"},
    {2, Entry, "文件夹(&O)"},
    {2, Separator, nullptr},
    {2, Entry, "每日提醒(&T)"},
    {2, Entry, "讨论(&D)"},
    {1, Separator, nullptr},
    {1, Menu, "转到(&O)"},
    {2, Entry, "后退(&B)"},
    {2, Entry, "前进(&F)"},
    {2, Entry, "主页(&H)"},
    {1, Entry, "停止(&P)"},
    {1, Entry, "刷新(&R)"},
    {1, Separator, nullptr},
    {1, Menu, "文字大小(&X)"},
    {2, Entry, "最大(&G)"},
    {2, Entry, "较小(&L)"},
    {2, Entry, "中(&M)"},
    {2, Entry, "较小(&S)"},
    {2, Entry, "最小(&A)"},
    {1, Menu, "编码(&D)"},
    {2, Entry, "自动选择"},
    {2, Separator, nullptr},
    {2, Entry, "简体中文(GB2312)"},
    {2, Entry, "Uniode(UTF-8)"},
    {2, Separator, nullptr},
    {2, Entry, "从左到右的文档"},
    {2, Entry, "从右到左的文档"},
    {1, Separator, nullptr},
    {1, Entry, "源文件(&C)"},
    {1, Entry, "隐私报告(&V)"},
    {1, Entry, "全屏显示(&F)"},
    {0, Menu, "收藏(&A)"},
    {1, Entry, "添加到收藏夹(&A)"},
    {1, Entry, "整理收藏夹(&O)"},
    {0, Menu, "工具(&T)"},
    {1, Menu, "邮件和新闻(&M)"},
    {2, Entry, "阅读邮件(&M)"},
    {2, Entry, "新建邮件(&W)"},
    {2, Entry, "发送连接(&L)"},
    {2, Entry, "发送网页(&P)"},
    {2, Separator, nullptr},
    {2, Entry, "阅读新闻(&N)"},
    {1, Menu, "弹出窗口阻止程序(&P)"},
    {2, Entry, "关闭弹出窗口阻止程序(&B)"},
    {2, Entry, "弹出窗口阻止程序设置(&P)"},
    {1, Entry, "管理加载项(&A)"},
    {1, Entry, "同步(&A)"},
    {1, Entry, "Windows Update(&U)"},
    {1, Separator, nullptr},
    {1, Entry, "Internet 选项(&O)"},
    {0, Menu, "帮助(&H)"},
    {1, Entry, "目录和索引(&C)"},
    {1, Entry, "每日提示(&D)"},
    {1, Entry, "Netscape(&N)"},
    {1, Entry, "联机支持(&S)"},
    {1, Entry, "发送反馈意见(&K)"},
    {1, Entry, "增强的安全配置(&E)"},
    {1, Separator, nullptr},
    {1, Entry, "关于Internet Explorer(&A)"},
};

} // namespace

ZvMenu::ZvMenu(QMenuBar *parent)
    : QMenu(parent)
    , bar(parent)
{
    QList<QMenu *> open; // the menu at each depth
    for (const Item &item : Tree) {
        while (open.size() > item.depth)
            open.removeLast();
        QMenu *holder = item.depth > 0 ? open.value(item.depth - 1) : nullptr;
        const QString caption = item.caption ? QCoreApplication::translate("ZvMenu", item.caption) : QString();
        switch (item.kind) {
        case Menu: {
            QMenu *menu = holder ? holder->addMenu(caption) : bar->addMenu(caption);
            menus << menu;
            open << menu;
            break;
        }
        case Entry:
        case Checkable: {
            QAction *action = holder->addAction(caption);
            if (item.kind == Checkable)
                action->setCheckable(true);
            entries << action;
            break;
        }
        case Separator:
            holder->addSeparator();
            break;
        }
    }
}

ZvMenu::~ZvMenu() = default;

// The slots do nothing; nothing is connected to them.
void ZvMenu::openMenu_OpenPage_Click() {}
void ZvMenu::pushsavebutton() {}
void ZvMenu::pushsettingbutton() {}
void ZvMenu::pushcollectionaddbutton() {}
void ZvMenu::pusharrangementbutton() {}
void ZvMenu::on_pushButton_8_clicked() {}
void ZvMenu::on_pushButton_clicked() {}
