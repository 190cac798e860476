// relayctl ports: which device each port number opens, and from which folder.
#include "common/DataFolder.h"
#include "ctl/Commands.h"
#include "ctl/Console.h"
#include "link/PortLocator.h"

#include <QDir>
#include <QFileInfo>

namespace relayctl {

int showPorts(const Invocation&, Context& context)
{
    Console& console = context.console;
    // Derived from the context's data folder, so the tests can point it elsewhere.
    const QString ports = portsFolder(context.dataFolder);
    console.printOut(
        QStringLiteral("数据文件夹：%1\n").arg(QDir::toNativeSeparators(context.dataFolder)));
    console.printOut(QStringLiteral("端口链接文件夹：%1%2\n")
                         .arg(QDir::toNativeSeparators(ports),
                              QFileInfo(ports).isDir() ? QString() : QStringLiteral("（不存在）")));
    // A missing folder is only noted above. The mapping is still described and `done` is answered.
    console.printOut(PortLocator(ports).describeMapping() + QStringLiteral("\n"));
    return done;
}

} // namespace relayctl
