// The yardstick for start-up: the smallest Qt Widgets program that shows a window.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QLabel window("Hello");
    window.setWindowTitle("Minimal window");
    window.resize(553, 696);
    window.show();
    return application.exec();
}
