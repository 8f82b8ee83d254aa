#include "ui/languages.h"

namespace brassmill {

const std::array<Language, 3> kLanguages = {{
    {"Русский",
     {
         "Загрузить *.sma",
         "Brassmill 1.0 - Модифицированный компилятор плагинов Amxx",
         "Brassmill 1.0 - Отчет о компиляции",
         "Отчет о компиляции плагина",
         "Компилировать",
         "Компилировать",
         "Компилировать",
         "Компилировать",
         "Если хотите, можете вставить исходный код в редактор, раположенный ниже:",
         "Имя плагина",
         "Показать лог,после компиляции?",
         "Язык",
         "Логирование",
     }},
    {"Английский",
     {
         "Upload *.sma",
         "Brassmill 1.0 - The modified compiler plug- ins Amxx",
         "Brassmill 1.0 - The compilation report on the",
         "The compilation report on the plugins",
         "Compile",
         "Compile",
         "Compile",
         "Compile",
         "If you want, you can paste the source code in the editor, stands below:",
         "Name plugins",
         "Show log,after compilation?",
         "Language",
         "Logging",
     }},
    {"Украинский",
     {
         "Завантажити *.sma",
         "Brassmill 1.0 - Модифікований компілятор плагінів Amxx",
         "Brassmill 1.0 - Звіт про компіляції",
         "Brassmill 1.0 - Звіт про компіляції плагіна",
         "Компілювати",
         "Компілювати",
         "Компілювати",
         "Компілювати",
         "Якщо хочете, можете вставити вихідний код редактор, розташований нижче:",
         "Назва плагіна",
         "Показати лог,після компіляції?",
         "Мова",
         "Логування",
     }},
}};

}  // namespace brassmill
