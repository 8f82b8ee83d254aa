// The language list: the three caption sets, written only for a text that equals a name exactly.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "ui/filename_edit.h"
#include "ui_test_support.h"

using namespace brassmill;
using namespace brassmill::test;

namespace {

// The thirteen texts the language list rewrites, as the windows' design gives them: the text at
// start and the text in Russian, English and Ukrainian. A deliberate golden copy, typed from the
// design and not from ui/languages.cpp, typos and missing colons included: a slip in the
// program's table then fails here instead of being copied into the expectation.
struct DesignText {
    bool inReport;
    const char* control;  // empty: the window's caption
    QStringList texts;  // at start, "Русский", "Английский", "Украинский"
};

const QList<DesignText> kDesignTexts = {
    {false, "Label1", {"Выберите *.sma", "Загрузить *.sma", "Upload *.sma", "Завантажити *.sma"}},
    {false,
     "",
     {"Brassmill 1.0 - Модифицированный компилятор плагинов Amxx",
      "Brassmill 1.0 - Модифицированный компилятор плагинов Amxx",
      "Brassmill 1.0 - The modified compiler plug- ins Amxx",
      "Brassmill 1.0 - Модифікований компілятор плагінів Amxx"}},
    {true,
     "",
     {"Brassmill 1.0 - Отчет о компиляции", "Brassmill 1.0 - Отчет о компиляции",
      "Brassmill 1.0 - The compilation report on the", "Brassmill 1.0 - Звіт про компіляції"}},
    {true,
     "Label1",
     {"Отчет о компиляции плагина:", "Отчет о компиляции плагина",
      "The compilation report on the plugins", "Brassmill 1.0 - Звіт про компіляції плагіна"}},
    {false, "BitBtn1", {"Компилировать", "Компилировать", "Compile", "Компілювати"}},
    {false, "BitBtn2", {"Компилировать", "Компилировать", "Compile", "Компілювати"}},
    {false, "BitBtn3", {"Компилировать", "Компилировать", "Compile", "Компілювати"}},
    {false, "BitBtn4", {"Компилировать", "Компилировать", "Compile", "Компілювати"}},
    {false,
     "Label2",
     {"Если хотите, можете вставить исходный код в редактор, раположенный ниже:",
      "Если хотите, можете вставить исходный код в редактор, раположенный ниже:",
      "If you want, you can paste the source code in the editor, stands below:",
      "Якщо хочете, можете вставити вихідний код редактор, розташований нижче:"}},
    {false, "Label3", {"Имя плагина:", "Имя плагина", "Name plugins", "Назва плагіна"}},
    {false,
     "CheckBox2",
     {"Показать лог,после компиляции?", "Показать лог,после компиляции?",
      "Show log,after compilation?", "Показати лог,після компіляції?"}},
    {false, "GroupBox1", {"Язык", "Язык", "Language", "Мова"}},
    {false, "GroupBox2", {"Логирование", "Логирование", "Logging", "Логування"}},
};

const QStringList kLanguageItems = {"Русский", "Английский", "Украинский"};

// The design's thirteen texts in one language: 0 at start, 1 + the item's index otherwise.
QStringList designTexts(int column) {
    QStringList texts;
    for (const DesignText& text : kDesignTexts) {
        texts << text.texts[column];
    }
    return texts;
}

// What a control shows as its text, whatever kind of control it is.
QString shownText(QWidget& control) {
    if (auto* label = qobject_cast<QLabel*>(&control)) {
        return label->text();
    }
    if (auto* button = qobject_cast<QAbstractButton*>(&control)) {
        return button->text();
    }
    if (auto* group = qobject_cast<QGroupBox*>(&control)) {
        return group->title();
    }
    return control.windowTitle();
}

}  // namespace

class LanguagesTest : public WindowTest {
    Q_OBJECT

    QComboBox& list() { return windows().mainControl<QComboBox>("ComboBox1"); }

    QWidget& target(const DesignText& text) {
        if (*text.control == '\0') {
            return text.inReport ? static_cast<QWidget&>(windows().report())
                                 : static_cast<QWidget&>(windows().main());
        }
        return text.inReport ? windows().reportControl<QWidget>(text.control)
                             : windows().mainControl<QWidget>(text.control);
    }

    // The thirteen texts as the windows show them now, in the order of kDesignTexts.
    QStringList shownCaptions() {
        QStringList texts;
        for (const DesignText& text : kDesignTexts) {
            texts << shownText(target(text));
        }
        return texts;
    }

    void prepare() override {
        windows().main().show();
        QVERIFY(QTest::qWaitForWindowExposed(&windows().main()));
    }

    // Picks an item as the user does: with the arrow keys in the closed list.
    void choose(int index) {
        list().setFocus();
        while (list().currentIndex() != index) {
            QTest::keyClick(&list(), list().currentIndex() < index ? Qt::Key_Down : Qt::Key_Up);
        }
    }

    // Pastes a whole text as one edit, so no name is passed on the way to it.
    void pasteInto(const QString& text) {
        list().setFocus();
        list().lineEdit()->clear();
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(list().lineEdit(), Qt::Key_V, Qt::ControlModifier);
    }

private slots:
    void listStartsWithRussianTypedAndNoItemChosen() {
        QCOMPARE(list().currentText(), QString("Русский"));
        QCOMPARE(list().currentIndex(), -1);
        QStringList items;
        for (int i = 0; i < list().count(); ++i) {
            items << list().itemText(i);
        }
        QCOMPARE(items, kLanguageItems);
        QCOMPARE(shownCaptions(), designTexts(0));
    }

    // The Russian set differs from the texts at start in rows 1, 4 and 10 only; choosing it from
    // the list counts although the list's text stays the same.
    void choosingRussianAtStartChangesExactlyThreeTexts() {
        choose(0);
        const QStringList shown = shownCaptions();
        QCOMPARE(shown, designTexts(1));
        QList<int> changed;
        for (int i = 0; i < shown.size(); ++i) {
            if (shown[i] != designTexts(0)[i]) {
                changed << i + 1;
            }
        }
        QCOMPARE(changed, (QList<int>{1, 4, 10}));
    }

    // Each choice writes its whole set, also into the hidden report window.
    void eachLanguageWritesItsSet_data() {
        QTest::addColumn<int>("index");
        QTest::newRow("Русский") << 0;
        QTest::newRow("Английский") << 1;
        QTest::newRow("Украинский") << 2;
    }
    void eachLanguageWritesItsSet() {
        QFETCH(int, index);
        QVERIFY(!windows().report().isVisible());
        choose(index);
        QCOMPARE(shownCaptions(), designTexts(1 + index));
        QCOMPARE(windows().mainControl<QCheckBox>("CheckBox1").text(),
                 QString("Сохранить лог в файл?"));
        QCOMPARE(windows().reportControl<QPushButton>("BitBtn1").text(), QString("Закрыть"));
        QCOMPARE(windows().mainControl<QPushButton>("Button1").text(),
                 QString("Компильнем, дружище?"));
    }

    // English shares no text with the texts at start: every one of the thirteen changes, so none
    // is left behind or written to the wrong control.
    void everyTextChanges() {
        choose(1);
        const QStringList atStart = designTexts(0);
        const QStringList shown = shownCaptions();
        for (int i = 0; i < shown.size(); ++i) {
            QVERIFY2(shown[i] != atStart[i], qPrintable(atStart[i]));
        }
    }

    // Qt's own texts follow the list from the start: the browse dialog, drawn by Qt here, in the
    // language chosen last. (Qt's catalogues keep "OK", the one button of the message boxes, in
    // all three languages.)
    void qtsOwnTextsFollowTheLanguage_data() {
        QTest::addColumn<QList<int>>("choices");
        QTest::addColumn<QString>("cancel");
        QTest::addColumn<QString>("fileName");
        const auto row = [](const char* name, const QList<int>& choices, const char* cancel,
                            const char* fileName) {
            QTest::newRow(name) << choices << QString(cancel) << QString(fileName);
        };
        row("at start", {}, "Отмена", "&Имя файла:");
        row("Английский", {1}, "Cancel", "File &name:");
        row("Украинский", {2}, "Скасувати", "&Ім'я файлу:");
        row("Английский, Русский", {1, 0}, "Отмена", "&Имя файла:");
        row("Украинский, Английский", {2, 1}, "Cancel", "File &name:");
    }
    void qtsOwnTextsFollowTheLanguage() {
        QFETCH(QList<int>, choices);
        QFETCH(QString, cancel);
        QFETCH(QString, fileName);
        for (const int index : choices) {
            choose(index);
        }
        QString shownCancel;
        QString shownFileName;
        // Read once the dialog runs, then closed; a dialog that never shows is closed later.
        QTimer::singleShot(0, this, [&] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                const auto* buttons = dialog->findChild<QDialogButtonBox*>();
                const auto* label = dialog->findChild<QLabel*>("fileNameLabel");
                if (buttons != nullptr && buttons->button(QDialogButtonBox::Cancel) != nullptr) {
                    shownCancel = buttons->button(QDialogButtonBox::Cancel)->text();
                }
                if (label != nullptr) {
                    shownFileName = label->text();
                }
                dialog->reject();
            }
        });
        QTimer neverShown;
        neverShown.setSingleShot(true);
        connect(&neverShown, &QTimer::timeout, [] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                modal->close();
            }
        });
        neverShown.start(10000);
        runBrowseDialog(&windows().main(), qtPath(workFolder().path()), {});
        QCOMPARE(shownCancel, cancel);
        QCOMPARE(shownFileName, fileName);
    }

    void englishThenRussianGivesTheRussianSet() {
        choose(1);
        choose(0);
        const QStringList shown = shownCaptions();
        QCOMPARE(shown, designTexts(1));
        QCOMPARE(shown[0], QString("Загрузить *.sma"));
        QCOMPARE(shown[3], QString("Отчет о компиляции плагина"));
        QCOMPARE(shown[9], QString("Имя плагина"));
    }

    // Typing: nothing changes until the whole text equals a name, and the list completes nothing.
    void typedTextActsOnlyOnAnExactName() {
        list().setFocus();
        list().lineEdit()->clear();
        QString typed;
        for (const QChar letter : QString("Английский")) {
            QCOMPARE(shownCaptions(), designTexts(0));
            typeText(list().lineEdit(), QString(letter));
            typed += letter;
            QCOMPARE(list().currentText(), typed);
        }
        QCOMPARE(shownCaptions(), designTexts(2));
    }

    void otherTextsChangeNothing_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("lower case") << "английский";
        QTest::newRow("upper case") << "АНГЛИЙСКИЙ";
        QTest::newRow("beginning") << "Англ";
        QTest::newRow("blank before") << " Английский";
        QTest::newRow("blank after") << "Английский ";
        QTest::newRow("English name") << "English";
        QTest::newRow("two names") << "РусскийРусский";
    }
    // Only a text that equals a name exactly acts; leaving the list does not turn a text into an
    // item either.
    void otherTextsChangeNothing() {
        QFETCH(QString, text);
        pasteInto(text);
        QCOMPARE(list().currentText(), text);
        windows().mainControl<QLineEdit>("Edit1").setFocus();
        QCOMPARE(list().currentText(), text);
        QCOMPARE(shownCaptions(), designTexts(0));
        QCOMPARE(list().count(), 3);
    }

    void pastedNameActs() {
        pasteInto("Украинский");
        QCOMPARE(shownCaptions(), designTexts(3));
    }

    // Labels take the size of their new text and keep their left and top edges.
    void labelsResizeToTheirText() {
        struct Watched {
            QLabel* label;
            QPoint place;
        };
        QList<Watched> labels;
        for (const char* name : {"Label1", "Label2", "Label3"}) {
            auto* label = &windows().mainControl<QLabel>(name);
            labels.push_back({label, label->pos()});
        }
        auto* heading = &windows().reportControl<QLabel>("Label1");
        labels.push_back({heading, heading->pos()});
        for (int index : {1, 2, 0}) {
            choose(index);
            for (const Watched& watched : labels) {
                QCOMPARE(watched.label->pos(), watched.place);
                QCOMPARE(watched.label->size(), watched.label->sizeHint());
            }
        }
    }
};

QTEST_MAIN(LanguagesTest)
#include "languages_test.moc"
