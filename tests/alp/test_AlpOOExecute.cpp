// TSMAlpOO.Execute over TCP: a new ALP saved through the object mapper keeps its flags as
// sent, 0 included (the ALP's flag columns refuse NULL), while a number not assigned yet
// stays empty until the confirmation gives it.
#include "AlpTeste.h"
#include "alp/uCLAlp.h"
#include "platform/rpc/Transfer.h"

namespace alptest {
namespace {

class AlpOOExecuteTest : public AlpTest {};

TEST_F(AlpOOExecuteTest, ANewAlpKeepsItsZeroFlagsAndHasNoNumberUntilConfirmed) {
    struct Caso {
        int32_t flag;  // Idoso, Informatizada and Confirmada alike
        std::string esperado;  // Idoso|Informatizada|Confirmada|Numero as stored
    };
    for (const Caso& c : {Caso{0, "0|0|0|<null>"}, Caso{1, "1|1|1|<null>"}}) {
        SCOPED_TRACE(c.flag);
        TCLAlp a;
        a.Tipo = "Televenda";
        a.Idoso = a.Informatizada = a.Confirmada = c.flag;
        a.DataOperacao = platform::EncodeDate(2026, 12, 1);
        a.DataRegistro = platform::EncodeDate(2026, 12, 1);
        a.HoraRegistro = platform::EncodeTime(9, 0, 0, 0);
        a.Seccionamento_Id_AgenciaEmitente = agencia;
        a.Seccionamento_Id_AgenciaDestino = 4001;
        a.Pessoa_Id_AgenteEmitente = 3001;
        a.Pessoa_Id_Cliente = 64001;
        auto resposta = Pdv.Call("TSMAlpOO", "Execute", {platform::rpc::TransferToJson(a)});
        TCLAlp salva;
        platform::rpc::TransferFromJson(resposta.Out.at(0), salva);
        ASSERT_GT(salva.Id, 0);
        Limpeza.push_back("DELETE FROM VRK.Alp WHERE Id = " + std::to_string(salva.Id));
        platform::Query q(db.get());
        q.Open("SELECT CONCAT_WS('|', Idoso, Informatizada, Confirmada, IFNULL(Numero, '<null>')) FROM VRK.Alp "
               "WHERE Id = " + std::to_string(salva.Id));
        ASSERT_FALSE(q.IsEmpty());
        EXPECT_EQ(q.Fields(0).AsString(), c.esperado);
    }
}

}  // namespace
}  // namespace alptest
