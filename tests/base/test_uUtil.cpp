// The text block of a ticket-history entry: its labelled lines in order, the
// authorisation line only when there is one, the server's date and time (without the
// time at midnight), and the entry's free text as it stands.
#include <gtest/gtest.h>

#include "base/uUtil.h"
#include "platform/core/DateTime.h"

namespace {

platform::TDateTime Momento(int a, int m, int d, int h, int n, int s) {
    return platform::EncodeDateTime(a, m, d, h, n, s);
}

TEST(TextoHistoricoOperacao, LabelledLinesInOrder) {
    struct Caso {
        const char* nome;
        THistoricoPassagem entrada;
        int porta;
        platform::TDateTime quando;
        std::string esperado;
    };
    const Caso casos[] = {
        {"sem autorização",
         THistoricoPassagem(7, "Venda", "001", "Agência Centro", "12345", "maria", "Maria", "",
                            "Poltrona 12\r\nValor 10,00"),
         211, Momento(2024, 3, 5, 14, 7, 31),
         "Operação.....: Venda\r\n"
         "Servidor DS..: 211\r\n"
         "Seccionamento: 001 - Agência Centro\r\n"
         "Usuário......: 12345 - Maria\r\n"
         "Data e hora..: 05/03/2024 14:07:31 ( Servidor ) \r\n"
         "Poltrona 12\r\nValor 10,00"},
        {"com autorização, à meia-noite e sem texto",
         THistoricoPassagem(7, "Cancelamento", "045", "Campinas", "9", "jo", "João", "Gerente 3", ""), 1414,
         Momento(2024, 12, 31, 0, 0, 0),
         "Operação.....: Cancelamento\r\n"
         "Autorização..: Gerente 3\r\n"
         "Servidor DS..: 1414\r\n"
         "Seccionamento: 045 - Campinas\r\n"
         "Usuário......: 9 - João\r\n"
         "Data e hora..: 31/12/2024 ( Servidor ) \r\n"},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(TextoHistoricoOperacao(c.entrada, c.porta, c.quando), c.esperado) << c.nome;
}

}  // namespace
