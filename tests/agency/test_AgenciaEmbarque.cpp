// Boardings and baggage tags of the agency module over TCP against the private database.
// The stop: agency E681 (ids from 68101), line L6810, departures on 01/08/2031, one trip
// per case (each leaves at its own minute after 02:00), so the cases run side by side.
// The acting principal is user 68101 of E681, whose profile lacks the closed-boarding
// permission; user 68102's profile holds it. Tag forms: company 00001, model ETQ68,
// series 68, numbers 1-20 of product 68101.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "base/uTipo_Agencia.h"
#include "platform/core/DateTime.h"
#include "platform/db/Query.h"
#include "platform/packet/DataPacket.h"
#include "platform/rpc/Marshal.h"
#include "platform/rpc/Transfer.h"
#include "support/HostTestServer.h"

namespace embarque_agencia {

namespace json = boost::json;
using velumar::test::PacoteDe;
using velumar::test::RpcClient;

// The date is kept as a plain day number, so tests can add to it: kSaida + 0.5 is noon of
// 01/08/2031 and kSaida + 1 is the following day. Calls that need a typed date wrap it in
// TDateTime.
const double kSaida = platform::EncodeDate(2031, 8, 1).Value;

// Helpers write their rows straight through db, while the behaviour under test goes through Chamar
// and Erro to the server. Texto then reads the tables directly, so a check sees what was stored
// and not only what the call returned.
class EmbarqueAgenciaTest : public velumar::test::ServidorModuloTest {
protected:
    // Operador is filled in the constructor, so it is complete before any SetUp code runs. The
    // other principals of these tests start as copies of it.
    EmbarqueAgenciaTest() : ServidorModuloTest("TSMAgencia") {
        Operador.Usuario_Id = 68101;
        Operador.Usuario_Login = "embarque681";
        Operador.Seccionamento_Id = 68101;
        Operador.Seccionamento_Codigo = "E681";
    }
    void SetUp() override {
        // A function-local static is initialised once per process, so the first test creates the
        // folder and later ones skip the call. The cast to void only keeps the unused variable
        // from raising a warning.
        static const std::string pasta = velumar::test::CriarPastaInstancia("agencia");
        (void)pasta;
        db = velumar::test::OpenTestDb();
        // These rows are shared by the tests and inserted again at each SetUp; INSERT IGNORE makes
        // the repeat harmless, even with cases running side by side. The price is that a row
        // already present keeps its old values, so an edit here does not reach a database that has
        // been used before. Permissoes.IdUser holds the profile number here (68151 for the
        // supervisor), not the user id. Profile 68150 has an unrelated permission, so it lacks the
        // right one without being empty.
        for (const char* sql : {
                 "INSERT IGNORE INTO VRK.Seccionamento (Id, Codigo, Nome) VALUES (68101, 'E681', 'Embarque 681'), "
                 "(68102, 'D681', 'Desembarque 681')",
                 "INSERT IGNORE INTO VRK.Linha (Id, Codigo) VALUES (68101, 'L6810')",
                 "INSERT IGNORE INTO VRK.Horario (Id, Linha_Id, Sentido, HoraSaida) VALUES (68101, 68101, 'Ida', "
                 "'02:00:00'), (68102, 68101, 'Volta', '02:00:00')",
                 "INSERT IGNORE INTO VRK.TipoBilhete (Codigo, Descricao) VALUES ('01', 'Normal')",
                 "INSERT IGNORE INTO VRK.Pessoa (Id, Nome, Tipo) VALUES (68101, 'Agente Embarque', 'Fisica')",
                 "INSERT IGNORE INTO VRK.PessoaFuncionario (Id, Pessoa_Id, CodigoSAT) VALUES (68101, 68101, 'E68')",
                 "INSERT IGNORE INTO VRK.Usuarios (IdUser, Login, Nome, Perfil, Seccionamento_Id, "
                 "Pessoa_Id_Funcionario) VALUES (68101, 'embarque681', 'Agente Embarque', 68150, 68101, 68101), "
                 "(68102, 'supervisor681', 'Supervisor Embarque', 68151, 68101, NULL), "
                 "(68103, 'desembarque681', 'Agente Desembarque', 68150, 68102, NULL)",
                 "INSERT IGNORE INTO VRK.Permissoes (Id, IdUser, Modulo, ObjName, Bloqueio) VALUES (68101, 68151, "
                 "'ZUVIVO', 'actConcluirEmbarqueConfigurado', 0), (68102, 68150, 'ZUVIVO', 'actOutra68', 0)",
                 "INSERT IGNORE INTO VRK.ModeloImpresso (Id, Codigo) VALUES (68101, 'ETQ68')",
                 "INSERT IGNORE INTO VRK.SerieImpresso (Id, Codigo) VALUES (68101, '68')",
                 "INSERT IGNORE INTO VRK.Produto (Id, Codigo, Descricao, Pessoa_Id_Empresa, Tipo, ControlaEstoque, "
                 "Numerado, Consumivel) VALUES (68101, 'ETQ68', 'Etiqueta de bagagem', 2201, 'Impresso', 1, 1, 0)",
                 "INSERT IGNORE INTO VRK.ProdutoImpresso (Id, Produto_Id, Tipo, SubTipo, Informatizado, NumeroInicial, "
                 "NumeroFinal, ModeloImpresso_Id, SerieImpresso_Id) VALUES (68101, 68101, 'Etiqueta', 'Normal', 0, 1, "
                 "20, 68101, 68101)"})
            db->ExecSQL(sql);
        // The base set-up comes last, when the shared rows are already stored.
        ServidorModuloTest::SetUp();
    }

    // Trip `id` (68101..) with its departure time; `sentido` "Ida" or "Volta".
    std::string Hora(int id) const {
        // The minute is the trip id less 68100: trip 68108 leaves at 02:08:00 and 68120 at
        // 02:20:00. The minute is what tells the trips of this date apart, so ids must stay
        // between 68101 and 68159; 68160 would give 02:60:00.
        const int m = id - 68100;
        return std::string("02:") + (m < 10 ? "0" : "") + std::to_string(m) + ":00";
    }
    // Unlike tickets and boardings, a trip is not deleted first: a row left by an earlier run is
    // kept as it is. The trip's own HoraSaida carries the distinct minute, while the schedule it
    // points to stays at 02:00:00.
    void Viagem(int id, int horario = 68101) {
        db->ExecSQL("INSERT IGNORE INTO VRK.Viagem (Id, Horario_Id, DataSaida, HoraSaida, TipoVeiculo_Id, Confirmado) "
                    "VALUES (" + std::to_string(id) + ", " + std::to_string(horario) + ", '2031-08-01', '" + Hora(id) +
                    "', 1, 1)");
    }
    // A normal ticket `id` of trip `viagem` boarding at E681, alighting at D681.
    void Passagem(int id, int viagem, const std::string& poltrona, const std::string& nome,
                  const std::string& tipo = "01", const std::string& sentido = "1") {
        // Deleting first resets whatever an earlier run changed on the ticket, such as the voucher
        // model or an emptied Desemb.
        db->ExecSQL("DELETE FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(id));
        // The seat is spliced in as raw SQL, so callers pass the quotes themselves: "'05'" for a
        // seat, "NULL" for none. The name gets its quotes here. The ticket number equals the id,
        // which is how the history rows in DaROD.MSATA63 find their ticket, and the model is
        // stored with a trailing space on purpose.
        db->ExecSQL("INSERT INTO DaROD.MSGPA50 (Id, Codigo, Modelo, Serie, Bilhete, Empresa, CodLin, Sentido, Saida, "
                    "HorInic, Viagem, CodEmb, Desemb, SitBilh, TipoBilh, Poltrona, NomePass, NumDoc) VALUES (" +
                    std::to_string(id) + ", '00001', 'BPE ', '681', '" + std::to_string(id) +
                    "', '00001', 'L6810', '" + sentido + "', '2031-08-01', '" + Hora(viagem) +
                    "', '2031-08-01', 'E681', 'D681', 'N', '" + tipo + "', " + poltrona + ", '" + nome +
                    "', 'rg" + std::to_string(id) + "')");
    }
    // Boarding `id` of trip `viagem` at E681 (anew), its items for `passagens`.
    void Embarque(int id, int viagem, const std::vector<int>& passagens = {}, bool fechado = false,
                  const std::string& tipo = "Agência") {
        const std::string e = std::to_string(id);
        // Tags go first because they are reached only through their items: once the items are
        // deleted, this join would find nothing and the old tags would stay behind.
        db->ExecSQL("DELETE B FROM VRK.EmbarqueItemBagagem B JOIN VRK.EmbarqueItem I ON I.Id = B.EmbarqueItem_Id "
                    "WHERE I.Embarque_Id = " + e);
        // Each string carries a table and its key column, so the loop builds, for example, "DELETE
        // FROM VRK.EmbarqueItem WHERE Embarque_Id = 68102". The boarding itself comes last, after
        // the rows that refer to it.
        for (const char* t : {"EmbarqueSituacao WHERE Embarque_Id", "EmbarqueItem WHERE Embarque_Id", "Embarque WHERE Id"})
            db->ExecSQL(std::string("DELETE FROM VRK.") + t + " = " + e);
        // The opening time is fixed at 01:00 on the departure date because the period list is
        // tested against it. The agency is always 68101; a test that needs another one updates the
        // row afterwards.
        db->ExecSQL("INSERT INTO VRK.Embarque (Id, Agencia_Id, Viagem_Id, Tipo, UsuarioAbertura_Id, DataHoraAbertura, "
                    "DataHoraFechamento) VALUES (" + e + ", 68101, " + std::to_string(viagem) + ", '" + tipo +
                    "', 68101, '2031-08-01 01:00:00', " + (fechado ? "NOW()" : "NULL") + ")");
        // Only the tickets listed here count as boarded; a ticket of the trip left out of the list
        // has no item, and so nothing a tag could hang on.
        for (int p : passagens)
            db->ExecSQL("INSERT INTO VRK.EmbarqueItem (Embarque_Id, MSGPA50_Id, Usuario_Id, DataHoraEmbarque) VALUES (" +
                        e + ", " + std::to_string(p) + ", 68101, NOW())");
    }
    // The age is taken from the database clock at insert time. Calls made in sequence also get
    // rising ids, which the history checks rely on for their order.
    void Situacao(int embarque, const std::string& situacao, int minutosAtras) {
        db->ExecSQL("INSERT INTO VRK.EmbarqueSituacao (Embarque_Id, Situacao, Usuario_Id, DataHoraRegistro) VALUES (" +
                    std::to_string(embarque) + ", '" + situacao + "', 68101, NOW() - INTERVAL " +
                    std::to_string(minutosAtras) + " MINUTE)");
    }
    // Returns the first column of the first row. "<nada>" stands both for no row and for NULL, so
    // a check cannot tell the two apart. CONCAT yields NULL when one part is NULL, so an expected
    // text such as "68101/1" also proves that none of its parts was missing.
    std::string Texto(const std::string& sql) {
        platform::Query q(db.get());
        q.SetSQL(sql);
        q.Open();
        return q.Eof() || q.Fields(0).IsNull() ? "<nada>" : q.Fields(0).AsString();
    }
    // The filter names no trip id: the server has to find the trip by agency, line, direction,
    // date and time. Hora(viagem) is therefore what selects the case's own trip.
    json::value Filtro(int viagem, int usuario = 68101, const std::string& sentido = "Ida") {
        TConsultaEmbarqueAgencia f;
        f.Embarque_Codigo = "E681";
        f.Linha_Codigo = "L6810";
        f.Horario_Sentido = sentido;
        f.Viagem_DataSaida = platform::TDateTime(kSaida);
        f.Viagem_HoraSaida = Hora(viagem);
        f.Viagem_DataViagem = platform::TDateTime(kSaida);
        f.Usuario_Id = usuario;
        return platform::rpc::TransferToJson(f);
    }
    // The agent of D681, where the stop's passengers alight.
    void ConectarDesembarque(RpcClient& c) {
        // Working on a copy leaves Operador unchanged for the rest of the test. Both user and
        // agency change, since user 68103 belongs to D681.
        platform::rpc::Principal p = Operador;
        p.Usuario_Id = 68103;
        p.Usuario_Login = "desembarque681";
        p.Seccionamento_Id = 68102;
        p.Seccionamento_Codigo = "D681";
        Conectar(c, p);
    }
    // Only the user changes and the agency stays E681, so a different outcome for the supervisor
    // comes from the profile and not from the place.
    void ConectarSupervisor(RpcClient& c) {
        platform::rpc::Principal p = Operador;
        p.Usuario_Id = 68102;
        p.Usuario_Login = "supervisor681";
        Conectar(c, p);
    }
    // Tag object for ticket `passagem` on boarding `embarque` with form `numero`.
    static TConsultaEmbarqueItemBagagem Etiqueta(int embarque, int passagem, int numero) {
        // As built here the object describes a new tag, with no tag id set. A change adds
        // EmbarqueItemBagagem_Id and a deletion adds Id. EmbarqueUsuario_Id is the E681 agent, so
        // a call made under another principal has to replace it.
        TConsultaEmbarqueItemBagagem e;
        e.Embarque_Id = embarque;
        e.Passagem_Id = passagem;
        e.Empresa = "00001";
        e.Modelo = "ETQ68";
        e.Serie = "68";
        e.Numero = numero;
        e.EmbarqueUsuario_Id = 68101;
        e.EmbarqueDataHora = platform::Now();
        e.Linha_Codigo = "L6810";
        e.Linha_Sentido = "Ida";
        return e;
    }
    // A fresh unused form `numero` (ids 68100 + numero).
    void Forma(int numero) {
        // The form is deleted and inserted again so that it starts unused, whatever an earlier run
        // did with it. Tests that may run at the same time must use different numbers.
        db->ExecSQL("DELETE FROM VRK.ProdutoIndividual WHERE Id = " + std::to_string(68100 + numero));
        db->ExecSQL("INSERT INTO VRK.ProdutoIndividual (Id, Produto_Id, Numero, Seccionamento_Id, Utilizado) VALUES (" +
                    std::to_string(68100 + numero) + ", 68101, " + std::to_string(numero) + ", 68101, 0)");
    }
    // The flag reads back as "True" or "False"; a form that was never created gives "<nada>", so
    // it cannot pass for a free one.
    std::string Usada(int numero) {
        return Texto("SELECT Utilizado FROM VRK.ProdutoIndividual WHERE Id = " + std::to_string(68100 + numero));
    }
};

// Follows one boarding from opening to closing, with the refusals in between. The closing comes
// last, so the refused calls meet a boarding that is still open.
TEST_F(EmbarqueAgenciaTest, AbreRegistraSituacaoEFechaEmNomeDoPrincipal) {
    Viagem(68101);
    // The arguments are agency, trip and user, in that order. All three are 68101 here; the
    // refused calls further down vary them one at a time.
    const int64_t id = Chamar("GravarEmbarque", {68101, 68101, 68101}).as_int64();
    // The server chooses this id, so no helper would remove the boarding on a later run. The
    // clean-up is registered as soon as the id is known, before a check can go wrong.
    Limpeza.push_back("DELETE FROM VRK.Embarque WHERE Id = " + std::to_string(id));
    Limpeza.push_back("DELETE FROM VRK.EmbarqueSituacao WHERE Embarque_Id = " + std::to_string(id));
    const std::string e = std::to_string(id);
    // The last two parts are conditions, not values: 1/1 means that an opening time is set and
    // that the closing time is still NULL.
    EXPECT_EQ(Texto("SELECT CONCAT(Tipo, '/', UsuarioAbertura_Id, '/', Viagem_Id, '/', DataHoraAbertura IS NOT NULL, "
                    "'/', DataHoraFechamento IS NULL) FROM VRK.Embarque WHERE Id = " + e),
              "Agência/68101/68101/1/1");

    // A situation written ahead for a boarding id not yet used would be the situation of the
    // boarding that takes it, refusing its own confirmation: refused, nothing written.
    const int livre = std::stoi(Texto("SELECT IFNULL(MAX(Id), 0) + 100000 FROM VRK.Embarque"));
    // Registered before the attempt, so that a row written in spite of the refusal would not stay
    // in the database.
    Limpeza.push_back("DELETE FROM VRK.EmbarqueSituacao WHERE Embarque_Id = " + std::to_string(livre));
    struct Caso {
        int embarque, usuario;
        std::string erro;
    };
    // The first case leaves out both ids and expects the boarding message, which fixes the order
    // of the two checks. The third uses the caller's own user, so the unknown boarding is the only
    // thing left to refuse.
    for (const Caso& c : std::vector<Caso>{
             {0, 0, "Erro ao gravar situação do embarque, o ID do embarque deve ser informado!"},
             {int(id), 0, "Erro ao gravar situação do embarque, o ID do usuário deve ser informado!"},
             {livre, 68101, "Embarque " + std::to_string(livre) + " não encontrado."}})
        EXPECT_EQ(Erro("GravarEmbarqueSituacao", {c.embarque, c.usuario, "Bloqueado"}), c.erro);
    EXPECT_EQ(Texto("SELECT COUNT(*) FROM VRK.EmbarqueSituacao WHERE Embarque_Id = " + std::to_string(livre)), "0");
    // Nor is a boarding opened for a trip id that names no trip.
    const int viagemLivre = std::stoi(Texto("SELECT IFNULL(MAX(Id), 0) + 100000 FROM VRK.Viagem"));
    // The trip id is free, so a boarding found under it could only come from the refused call
    // below.
    Limpeza.push_back("DELETE FROM VRK.Embarque WHERE Viagem_Id = " + std::to_string(viagemLivre));
    EXPECT_EQ(Erro("GravarEmbarque", {68101, viagemLivre, 68101}),
              "Viagem " + std::to_string(viagemLivre) + " não encontrada.");
    EXPECT_EQ(Texto("SELECT COUNT(*) FROM VRK.Embarque WHERE Viagem_Id = " + std::to_string(viagemLivre)), "0");
    // The call passes no remark: the Obs text checked next is filled in by the server.
    Chamar("GravarEmbarqueSituacao", {id, 68101, "Bloqueado"});
    EXPECT_EQ(Texto("SELECT CONCAT(Situacao, '/', Obs, '/', Usuario_Id) FROM VRK.EmbarqueSituacao WHERE Embarque_Id = " +
                    e),
              "Bloqueado/Gerado automaticamente pelo VRK XE./68101");

    // Another user's or agency's name is refused on TCP before anything is written.
    EXPECT_NE(Erro("GravarEmbarque", {68101, 68101, 3002}), "");
    // The user is right and only the agency differs, the reverse of the call above.
    EXPECT_NE(Erro("GravarEmbarque", {1, 68101, 68101}), "");
    EXPECT_NE(Erro("FecharEmbarque", {id, 3002}), "");
    EXPECT_NE(Erro("GravarEmbarqueSituacao", {id, 3002, "Pendente"}), "");
    // The one row is the accepted "Bloqueado"; the refused "Pendente" must not have added a
    // second.
    EXPECT_EQ(Texto("SELECT COUNT(*) FROM VRK.EmbarqueSituacao WHERE Embarque_Id = " + e), "1");

    Chamar("FecharEmbarque", {id, 68101});
    EXPECT_EQ(Texto("SELECT CONCAT(UsuarioFechamento_Id, '/', DataHoraFechamento IS NOT NULL) FROM VRK.Embarque WHERE "
                    "Id = " + e),
              "68101/1");
}

// Of the five tickets made here only two belong in the passenger list. The others differ from them
// in one respect each: ticket type, direction, or a voucher that boards elsewhere.
TEST_F(EmbarqueAgenciaTest, PassageirosDaParadaComPoltronaDoHistoricoEEstadoDoEmbarque) {
    Viagem(68102);
    Passagem(68111, 68102, "'05'", "ana sentada");
    Passagem(68112, 68102, "NULL", "bruno sem poltrona");
    Passagem(68113, 68102, "'07'", "excluido tipo", "04");
    Passagem(68114, 68102, "'08'", "outro sentido", "01", "2");
    // History rows have no id of their own in this test, so they are cleared by series and ticket
    // number before being written again.
    db->ExecSQL("DELETE FROM DaROD.MSATA63 WHERE cSerie = '681' AND cBilhet = '68112'");
    // The two entries disagree on the seat: 11 at the sale, order 01, and 23 in order 02, which
    // also says that boarding did not take place. The expected row shows 23 and ComoNaoEmbarcada
    // 1, so it is the later entry that must count.
    db->ExecSQL("INSERT INTO DaROD.MSATA63 (cCodigo, cMod, cSerie, cBilhet, cOrdem, mOp) VALUES ('00001', 'BPE', "
                "'681', '68112', '01', 'Operação.....: Venda\nPoltrona.....: 11'), ('00001', 'BPE', '681', '68112', "
                "'02', 'Operação.....: Embarque não realizado\nData.....: 01/08/2031\nPoltrona.....: 23')");
    // An open voucher of the trip boarding elsewhere: only in the voucher list.
    Passagem(68115, 68102, "'09'", "voucher aberto");
    // Passagem always writes model BPE and agency E681, so both are changed afterwards to turn the
    // ticket into a voucher.
    db->ExecSQL("UPDATE DaROD.MSGPA50 SET Modelo = 'VOUCHER', CodEmb = 'D681' WHERE Id = 68115");
    // Only 68111 gets an item, which is why EmbarqueRealizadoApp is expected to be 1 for that
    // ticket and 0 for 68112.
    Embarque(68102, 68102, {68111});
    Situacao(68102, "Pendente", 5);

    auto p = PacoteDe(Chamar("ConsultaEmbarqueAgencia", {Filtro(68102)}));
    // ASSERT and not EXPECT, because the checks below read rows 0 and 1 and make no sense if they
    // are absent.
    ASSERT_EQ(p->RowCount(), 2u);
    // Ordered by stored seat: the seatless ticket first.
    EXPECT_EQ(p->Value(0, "Id").AsInteger(), 68112);
    EXPECT_EQ(p->Value(0, "Poltrona").AsString(), "23");
    // Poltrona shows the seat taken from the history, while Passagem_Poltrona keeps what the
    // ticket itself holds, here NULL.
    EXPECT_TRUE(p->Value(0, "Passagem_Poltrona").IsNull());
    EXPECT_EQ(p->Value(0, "ComoNaoEmbarcada").AsInteger(), 1);
    EXPECT_EQ(p->Value(0, "EmbarqueRealizadoApp").AsInteger(), 0);
    // The name was stored in lower case, so this list returns it in capitals.
    EXPECT_EQ(p->Value(0, "NomePass").AsString(), "BRUNO SEM POLTRONA");
    EXPECT_EQ(p->Value(0, "SeccDesembarque_Nome").AsString(), "D681 - Desembarque 681");
    EXPECT_EQ(p->Value(1, "Poltrona").AsString(), "05");
    EXPECT_EQ(p->Value(1, "ComoNaoEmbarcada").AsInteger(), 0);
    EXPECT_EQ(p->Value(1, "EmbarqueRealizadoApp").AsInteger(), 1);
    // The ticket holds 'BPE ' with a trailing space; the list must give the model without it.
    EXPECT_EQ(p->Value(1, "Modelo").AsString(), "BPE");
    // These fields describe the boarding and not the passenger, so they are the same on both rows,
    // including the one without an item. Usuario_Situacao joins the employee code and name of the
    // user who wrote the situation.
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(p->Value(i, "Embarque_Id").AsInteger(), 68102);
        EXPECT_EQ(p->Value(i, "EmbarqueRealizadoTipo").AsString(), "Agência");
        EXPECT_EQ(p->Value(i, "Embarque_Situacao").AsString(), "Pendente");
        EXPECT_EQ(p->Value(i, "Usuario_Situacao").AsString(), "E68 - Agente Embarque");
        EXPECT_EQ(p->Value(i, "Viagem_Id").AsInteger(), 68102);
    }
    // The tagging list: same passengers, the company with them.
    auto b = PacoteDe(Chamar("ConsultaEmbarqueAgenciaBagagem", {Filtro(68102)}));
    ASSERT_EQ(b->RowCount(), 2u);
    EXPECT_EQ(b->Value(0, "Poltrona").AsString(), "23");
    EXPECT_EQ(b->Value(1, "Empresa").AsString(), "00001");

    auto v = PacoteDe(Chamar("ConsultaVoucherConfigurado", {Filtro(68102)}));
    ASSERT_EQ(v->RowCount(), 1u);
    // The voucher boards at D681 although the filter asks for E681, so this list goes by the trip
    // and not by the boarding agency.
    EXPECT_EQ(v->Value(0, "Id").AsInteger(), 68115);
    EXPECT_EQ(v->Value(0, "Embarque_Codigo").AsString(), "D681");

    // The filter's user is the principal's own.
    EXPECT_NE(Erro("ConsultaEmbarqueAgencia", {Filtro(68102, 68102)}), "");
}

// The same closed boarding is asked for twice from the same agency, so only the user's profile
// separates the refusal from the list.
TEST_F(EmbarqueAgenciaTest, EmbarqueFechadoSoComAPermissaoDoEmbarqueConfigurado) {
    Viagem(68103);
    Passagem(68121, 68103, "'01'", "carla");
    Embarque(68103, 68103, {}, true);
    EXPECT_EQ(Erro("ConsultaEmbarqueAgencia", {Filtro(68103)}),
              "Confirmação de embarque não disponível!\r\rEmbarque já fechado!");
    RpcClient supervisor;
    ConectarSupervisor(supervisor);
    // The filter has to carry 68102, since a filter naming a user other than the connected one is
    // refused.
    auto p = PacoteDe(Chamar(supervisor, "ConsultaEmbarqueAgencia", {Filtro(68103, 68102)}).Result);
    // Closed before the ASSERT, which leaves the test at once when it fails.
    supervisor.Close();
    ASSERT_EQ(p->RowCount(), 1u);
    EXPECT_EQ(p->Value(0, "Id").AsInteger(), 68121);
}

TEST_F(EmbarqueAgenciaTest, BloqueioDeUmaHoraVoltaAPendente) {
    Viagem(68104);
    // 68104: blocked 61 minutes ago and still so; 68105: blocked 59 minutes ago; 68106:
    // blocked 90 minutes ago and again 10 minutes ago (only the old row is released);
    // 68107: blocked 90 minutes ago, then concluded.
    for (int e : {68104, 68105, 68106, 68107}) Embarque(e, 68104);
    // The ages lie one minute either side of the hour, so the limit is tested closely and still
    // leaves time for the test itself to run.
    Situacao(68104, "Bloqueado", 61);
    Situacao(68105, "Bloqueado", 59);
    Situacao(68106, "Bloqueado", 90);
    Situacao(68106, "Bloqueado", 10);
    Situacao(68107, "Bloqueado", 90);
    Situacao(68107, "Concluído", 30);
    // The call names no boarding: it has to pick out the expired blocks by itself.
    Chamar("AjustarEmbarquesBloqueados");
    // Lists a boarding's situations in the order they were inserted. A release that rewrites the
    // row shows up as a changed word, while an added row would make the list longer.
    auto historico = [&](int e) {
        return Texto("SELECT GROUP_CONCAT(Situacao ORDER BY Id SEPARATOR ',') FROM VRK.EmbarqueSituacao WHERE "
                     "Embarque_Id = " + std::to_string(e));
    };
    EXPECT_EQ(historico(68104), "Pendente");
    EXPECT_EQ(historico(68105), "Bloqueado");
    // Still two entries: the 90-minute row became "Pendente" in place and the 10-minute one keeps
    // the boarding blocked.
    EXPECT_EQ(historico(68106), "Pendente,Bloqueado");
    // The block is just as old as in 68106, but a conclusion followed it, so it stays in the
    // history as it was.
    EXPECT_EQ(historico(68107), "Bloqueado,Concluído");
}

// One tag goes through its whole life here: entered on form 1, moved to form 2, taken off at the
// destination and deleted. Each step relies on the state left by the one before, so the order
// matters.
TEST_F(EmbarqueAgenciaTest, EtiquetasPresasAoPassageiroEmbarcadoComSuasFormas) {
    Viagem(68108);
    Passagem(68131, 68108, "'01'", "dora");
    Passagem(68132, 68108, "'02'", "edu sem item");
    Embarque(68108, 68108, {68131});
    // Forms 3, 15 and 16 are used by other cases that may be running at the same time, so they are
    // left alone here.
    for (int n : {1, 2, 4}) Forma(n);
    // Form 4 hangs elsewhere: a change naming it as this tag's old form must not free it.
    db->ExecSQL("UPDATE VRK.ProdutoIndividual SET Utilizado = 1 WHERE Id = 68104");

    auto etiqueta = Etiqueta(68108, 68131, 1);
    EXPECT_TRUE(Chamar("InformarEtiquetaEmbarqueAgencia", {platform::rpc::TransferToJson(etiqueta)}).as_bool());
    EXPECT_EQ(Usada(1), "True");
    // The object still has no tag id, so sending it again counts as a second new tag on form 1.
    EXPECT_EQ(Erro("InformarEtiquetaEmbarqueAgencia", {platform::rpc::TransferToJson(etiqueta)}), "Etiqueta já lançada!");
    // A passenger without a boarding item gets no tag.
    EXPECT_FALSE(Chamar("InformarEtiquetaEmbarqueAgencia",
                        {platform::rpc::TransferToJson(Etiqueta(68108, 68132, 2))}).as_bool());
    // The refusal comes as a false result and not as an error, so the form has to be checked too:
    // 2 must stay free for the change further down.
    EXPECT_EQ(Usada(2), "False");
    struct Caso {
        int embarque, passagem;
        const char* erro;
    };
    for (const Caso& c : std::vector<Caso>{{0, 68131, "Não existe um embarque associado ao passageiro."},
                                          {68108, 0, "Passagem não informada corretamente."}})
        EXPECT_EQ(Erro("InformarEtiquetaEmbarqueAgencia",
                       {platform::rpc::TransferToJson(Etiqueta(c.embarque, c.passagem, 2))}),
                  c.erro);

    auto itens = PacoteDe(Chamar("ConsultaEmbarqueAgenciaBagagemItem", {68108, 68131}));
    ASSERT_EQ(itens->RowCount(), 1u);
    // The server assigned this id; the change, the alighting and the deletion all need it.
    const int32_t tag = itens->Value(0, "Id").AsInteger();
    EXPECT_EQ(itens->Value(0, "EmbarqueUsuario_Nome").AsString(), "Agente Embarque");

    // A change moves the tag to form 2 and frees form 1, the one the row held, not the
    // form 4 the caller names as old.
    auto troca = Etiqueta(68108, 68131, 2);
    // Setting this id is what makes the call a change of an existing tag instead of a new entry.
    troca.EmbarqueItemBagagem_Id = tag;
    troca.DadosAntigo_Empresa = "00001";
    troca.DadosAntigo_Modelo = "ETQ68";
    troca.DadosAntigo_Serie = "68";
    troca.DadosAntigo_Numero = 4;
    // Another passenger's boarding cannot take this passenger's tag over.
    Passagem(68133, 68108, "'03'", "ivo");
    // The second passenger gets a real boarding item, so the refusal below can only come from
    // whose tag it is.
    db->ExecSQL("INSERT INTO VRK.EmbarqueItem (Embarque_Id, MSGPA50_Id, Usuario_Id) VALUES (68108, 68133, 68101)");
    auto alheia = troca;
    alheia.Passagem_Id = 68133;
    EXPECT_EQ(Erro("InformarEtiquetaEmbarqueAgencia", {platform::rpc::TransferToJson(alheia)}),
              "Etiqueta " + std::to_string(tag) + " não pertence ao passageiro.");
    // The refused change must not have taken form 2, which the valid one needs next.
    EXPECT_EQ(Usada(2), "False");
    EXPECT_TRUE(Chamar("InformarEtiquetaEmbarqueAgencia", {platform::rpc::TransferToJson(troca)}).as_bool());
    EXPECT_EQ(Usada(1), "False");
    EXPECT_EQ(Usada(2), "True");
    EXPECT_EQ(Usada(4), "True");
    // The count goes by departure, so boarding, ticket and form are left at 0. Trip 68108 leaves
    // at 02:08, hence EncodeTime(2, 8, 0, 0); line and direction come from Etiqueta. The result is
    // 1 because the change moved the tag and did not add another.
    EXPECT_EQ(Chamar("QuantidadeDeEtiquetasEmbarqueAgencia", {platform::rpc::TransferToJson([&] {
                  auto q = Etiqueta(0, 0, 0);
                  q.DataSaida = platform::TDateTime(kSaida);
                  q.HoraSaida = platform::EncodeTime(2, 8, 0, 0);
                  return q;
              }())}).as_int64(),
              1);

    // At the destination the tag is found by its form and its alighting is recorded.
    auto d = PacoteDe(Chamar("ConsultarDesembarqueEtiquetaBagagem", {"D681", "00001", "ETQ68", "68", 2}));
    ASSERT_EQ(d->RowCount(), 1u);
    EXPECT_EQ(d->Value(0, "Passagem_Id").AsInteger(), 68131);
    EXPECT_EQ(d->Value(0, "TipoBilhete_Descricao").AsString(), "01 - Normal");
    // The same form asked for at E681 gives no row, because its passenger boards there and alights
    // at D681.
    EXPECT_EQ(PacoteDe(Chamar("ConsultarDesembarqueEtiquetaBagagem", {"E681", "00001", "ETQ68", "68", 2}))->RowCount(),
              0u);
    // The alighting is recorded under the D681 principal, with that agent's own user id; user 3002
    // on the same connection is refused, and the row must still show 68103.
    RpcClient destino;
    ConectarDesembarque(destino);
    EXPECT_TRUE(Chamar(destino, "InformarEtiquetaDesembarqueAgencia", {tag, 68103, kSaida}).Result.as_bool());
    EXPECT_NE(Erro(destino, "InformarEtiquetaDesembarqueAgencia", {tag, 3002, kSaida}), "");
    destino.Close();
    EXPECT_EQ(Texto("SELECT DesembarqueUsuario_Id FROM VRK.EmbarqueItemBagagem WHERE Id = " + std::to_string(tag)),
              "68103");

    // Deleting frees the form the row held.
    auto apaga = Etiqueta(68108, 68131, 2);
    // A deletion finds the tag through Id, not through the EmbarqueItemBagagem_Id that a change
    // uses.
    apaga.Id = tag;
    EXPECT_TRUE(Chamar("ExcluirEtiquetaEmbarqueAgencia", {platform::rpc::TransferToJson(apaga)}).as_bool());
    EXPECT_EQ(Usada(2), "False");
    EXPECT_EQ(Texto("SELECT COUNT(*) FROM VRK.EmbarqueItemBagagem WHERE Id = " + std::to_string(tag)), "0");
}

// A boarding, its situations and its tags are written only by the boarding's own agency; a
// tag comes off only at the agency where its passenger alights, which is another agency on
// purpose. Beside each refused write stands the flow it must leave working; a row that
// records no agency is refused like another agency's, and nothing is written.
TEST_F(EmbarqueAgenciaTest, EscritasDeEmbarqueSoDaAgenciaDoEmbarque) {
    Viagem(68120);
    Passagem(68161, 68120, "'01'", "hugo");
    Passagem(68162, 68120, "'02'", "iara sem desembarque");
    // Passagem always sets D681 as the destination, so it is removed here to get a ticket that
    // records no alighting agency.
    db->ExecSQL("UPDATE DaROD.MSGPA50 SET Desemb = NULL WHERE Id = 68162");
    Embarque(68120, 68120, {68161, 68162});
    // The same departure's boardings of agency D681 and of no agency, with a tag each.
    for (const auto& [id, agencia] : std::vector<std::pair<int, std::string>>{{68121, "68102"}, {68122, "NULL"}}) {
        // Embarque always writes agency 68101, so the row is updated right after to belong to D681
        // or to no agency.
        Embarque(id, 68120, {68161});
        db->ExecSQL("UPDATE VRK.Embarque SET Agencia_Id = " + agencia + " WHERE Id = " + std::to_string(id));
    }
    // Writes a tag directly to the database, since the server would refuse to enter one on the
    // boardings of D681 or of no agency. The item is looked up by boarding and ticket, so it must
    // already exist.
    auto etiqueta = [&](int embarque, int passagem, int numero) {
        db->ExecSQL("INSERT INTO VRK.EmbarqueItemBagagem (EmbarqueItem_Id, Empresa, Modelo, Serie, Numero) SELECT Id, "
                    "'00001', 'ETQ68', '68', '" + std::to_string(numero) + "' FROM VRK.EmbarqueItem WHERE "
                    "Embarque_Id = " + std::to_string(embarque) + " AND MSGPA50_Id = " + std::to_string(passagem));
        // The id belongs to the last insert on this connection, so it has to be read before db
        // runs another one.
        return int32_t(db->LastInsertId());
    };
    const int32_t daOutra = etiqueta(68121, 68161, 11), semAgencia = etiqueta(68122, 68161, 12),
                  propria = etiqueta(68120, 68161, 13), semDesembarque = etiqueta(68120, 68162, 14);
    // Form 15 is for the refused entries and can serve both, as neither may use it up; 16 is for
    // the one that must succeed.
    for (int n : {15, 16}) Forma(n);
    // Without an id the object enters a new tag; with one it names the tag to delete.
    auto objeto = [](int embarque, int passagem, int numero, int id = 0) {
        auto e = Etiqueta(embarque, passagem, numero);
        e.Id = id;
        return platform::rpc::TransferToJson(e);
    };
    // Puts into one text what the refused calls could change: whether the two foreign boardings
    // are open, how many situations they have, and the tags of all three boardings. The '-' stands
    // in for a NULL alighting user, because GROUP_CONCAT would otherwise skip that tag. The ORDER
    // BY clauses keep two readings comparable.
    const std::string retrato =
        "SELECT CONCAT_WS('|', (SELECT GROUP_CONCAT(CONCAT(Id, ':', DataHoraFechamento IS NULL) ORDER BY Id) FROM "
        "VRK.Embarque WHERE Id IN (68121, 68122)), (SELECT COUNT(*) FROM VRK.EmbarqueSituacao WHERE Embarque_Id IN "
        "(68121, 68122)), (SELECT GROUP_CONCAT(CONCAT(B.Id, ':', IFNULL(B.DesembarqueUsuario_Id, '-'), ':', B.Numero) "
        "ORDER BY B.Id) FROM VRK.EmbarqueItemBagagem B JOIN VRK.EmbarqueItem I ON I.Id = B.EmbarqueItem_Id WHERE "
        "I.Embarque_Id IN (68120, 68121, 68122)))";
    // Taken once the rows are ready and before the first call, so later differences come from the
    // calls.
    const std::string antes = Texto(retrato);

    const std::string outra = "Operação recusada: o embarque pertence a outra agência.";
    RpcClient destino;
    ConectarDesembarque(destino);
    // The client pointer decides which principal makes the call, and the label is printed when a
    // case fails. The pointers refer to Pdv and destino, which must stay open until the loop has
    // finished.
    struct Caso {
        const char* ataque;
        RpcClient* cliente;
        const char* metodo;
        json::array args;
        std::string erro;
    };
    // Each case sends the connected user's own id, so the agency is the only ground for refusal
    // and the same message is expected throughout.
    const std::vector<Caso> casos{
        {"fechar o embarque de D681", &Pdv, "FecharEmbarque", {68121, 68101}, outra},
        {"fechar um embarque sem agência", &Pdv, "FecharEmbarque", {68122, 68101}, outra},
        {"situação no embarque de D681", &Pdv, "GravarEmbarqueSituacao", {68121, 68101, "Bloqueado"}, outra},
        {"situação num embarque sem agência", &Pdv, "GravarEmbarqueSituacao", {68122, 68101, "Bloqueado"}, outra},
        {"etiqueta no embarque de D681", &Pdv, "InformarEtiquetaEmbarqueAgencia", {objeto(68121, 68161, 15)}, outra},
        {"etiqueta num embarque sem agência", &Pdv, "InformarEtiquetaEmbarqueAgencia", {objeto(68122, 68161, 15)},
         outra},
        {"excluir etiqueta de D681", &Pdv, "ExcluirEtiquetaEmbarqueAgencia", {objeto(68121, 68161, 11, daOutra)},
         outra},
        {"excluir etiqueta de embarque sem agência", &Pdv, "ExcluirEtiquetaEmbarqueAgencia",
         {objeto(68122, 68161, 12, semAgencia)}, outra},
        {"desembarcar na agência de embarque", &Pdv, "InformarEtiquetaDesembarqueAgencia", {propria, 68101, kSaida},
         outra},
        {"desembarcar passagem sem desembarque", &destino, "InformarEtiquetaDesembarqueAgencia",
         {semDesembarque, 68103, kSaida}, outra},
        {"D681 exclui a etiqueta de E681", &destino, "ExcluirEtiquetaEmbarqueAgencia",
         {[&] {
             // Built by hand because objeto would leave user 68101 in the object, while this call
             // is made as 68103.
             auto e = Etiqueta(68120, 68161, 13);
             e.Id = propria;
             e.EmbarqueUsuario_Id = 68103;
             return platform::rpc::TransferToJson(e);
         }()},
         outra},
    };
    for (const Caso& c : casos) EXPECT_EQ(Erro(*c.cliente, c.metodo, c.args), c.erro) << c.ataque;
    // One comparison after the loop covers all the refused calls together.
    EXPECT_EQ(Texto(retrato), antes);

    // The flows beside them: the agency's own boarding, and the alighting agency's tag.
    Chamar("GravarEmbarqueSituacao", {68120, 68101, "Bloqueado"});
    // Form 16 is used up only here, which the last check of the test confirms.
    EXPECT_TRUE(Chamar("InformarEtiquetaEmbarqueAgencia", {objeto(68120, 68161, 16)}).as_bool());
    EXPECT_TRUE(Chamar(destino, "InformarEtiquetaDesembarqueAgencia", {propria, 68103, kSaida}).Result.as_bool());
    // This is the tag of the ticket without a destination: a deletion depends on the boarding's
    // agency, so E681 may still make it.
    EXPECT_TRUE(Chamar("ExcluirEtiquetaEmbarqueAgencia", {objeto(68120, 68161, 14, semDesembarque)}).as_bool());
    // The closing comes after the writes that need the agency's own boarding.
    Chamar("FecharEmbarque", {68120, 68101});
    destino.Close();
    // "1/1/68103/0" reads as one situation, boarding closed, tag taken off by 68103, and the
    // deleted tag gone.
    EXPECT_EQ(Texto("SELECT CONCAT((SELECT COUNT(*) FROM VRK.EmbarqueSituacao WHERE Embarque_Id = 68120), '/', "
                    "(SELECT DataHoraFechamento IS NOT NULL FROM VRK.Embarque WHERE Id = 68120), '/', "
                    "(SELECT DesembarqueUsuario_Id FROM VRK.EmbarqueItemBagagem WHERE Id = " + std::to_string(propria) +
                    "), '/', (SELECT COUNT(*) FROM VRK.EmbarqueItemBagagem WHERE Id = " +
                    std::to_string(semDesembarque) + "))"),
              "1/1/68103/0");
    EXPECT_EQ(Usada(16), "True");
}

// Two connections ask for form 3 at the same moment, and exactly one may get it. Each passenger
// has an item of their own, so nothing but the form stands between the two calls.
TEST_F(EmbarqueAgenciaTest, DoisTerminaisUmaFormaDeEtiqueta) {
    Viagem(68109);
    Passagem(68141, 68109, "'01'", "fabio");
    Passagem(68142, 68109, "'02'", "gina");
    Embarque(68109, 68109, {68141, 68142});
    Forma(3);
    RpcClient outro;
    Conectar(outro);
    // Slot 0 belongs to Pdv and slot 1 to the second connection. Each thread writes only its own
    // slot, so no lock is needed as long as the results are read after the join.
    std::string erros[2];
    bool ok[2] = {false, false};
    auto tentar = [&](RpcClient& c, int i, int passagem) {
        // The call that loses throws, and an exception leaving the thread's function would end the
        // whole program, so it is caught here and its text kept.
        try {
            ok[i] = Chamar(c, "InformarEtiquetaEmbarqueAgencia",
                           {platform::rpc::TransferToJson(Etiqueta(68109, passagem, 3))}).Result.as_bool();
        } catch (const std::exception& e) {
            erros[i] = e.what();
        }
    };
    std::thread t([&] { tentar(outro, 1, 68142); });
    tentar(Pdv, 0, 68141);
    // Waits for the second call, so both results are complete before the checks and the connection
    // is no longer in use when it closes.
    t.join();
    outro.Close();
    // Either terminal may win, so the check counts successes and does not name a winner; on
    // failure both messages are printed.
    EXPECT_EQ(int(ok[0]) + int(ok[1]), 1) << erros[0] << " / " << erros[1];
    // The texts are joined because it is not known which slot holds the refusal. It must come as
    // this message, not as a bare false.
    EXPECT_NE((erros[0] + erros[1]).find("Atenção: Impresso já utilizado"), std::string::npos);
    EXPECT_EQ(Texto("SELECT COUNT(*) FROM VRK.EmbarqueItemBagagem B JOIN VRK.EmbarqueItem I ON I.Id = "
                    "B.EmbarqueItem_Id WHERE I.Embarque_Id = 68109"),
              "1");
    EXPECT_EQ(Usada(3), "True");
}

}  // namespace embarque_agencia

namespace embarque_agencia {

TEST_F(EmbarqueAgenciaTest, ListaDeEmbarcadosDoPeriodoPorUsuarioOuDeTodos) {
    Viagem(68110);
    Passagem(68151, 68110, "'03'", "helena");
    // These fields feed the expected line: operator E68 matches the employee code of user 68101,
    // CodDes gives the destination, and the fare 42.5 comes back as "42,5".
    db->ExecSQL("UPDATE DaROD.MSGPA50 SET Operador = 'E68', CodAgExt = 'E681', CodOrig = 'E681', CodDes = 'D681', "
                "Tarifa = 42.5 WHERE Id = 68151");
    Embarque(68110, 68110, {68151});
    // Keeps only this test's passenger, because a list of all users may also hold boardings made
    // by other cases. The name is compared in lower case, as this list returns it the way it was
    // stored.
    auto nossas = [&](int usuario, double de, double ate) {
        auto p = PacoteDe(Chamar("ListarEmbarques", {usuario, de, ate}));
        std::vector<std::string> r;
        for (size_t i = 0; i < p->RowCount(); ++i)
            if (p->Value(i, "NomePassageiro").AsString() == "helena")
                r.push_back(p->Value(i, "Emissor").AsString() + "|" + p->Value(i, "Destino").AsString() + "|" +
                            p->Value(i, "TipoBilhete").AsString() + "|" + p->Value(i, "Valor").AsString());
        return r;
    };
    // Opened at 01:00 on 01/08/2031: the whole day counts, whatever the times given.
    const std::vector<std::string> linha{"E68 - Agente Embarque|D681 - Desembarque 681|01 - Normal|42,5"};
    // The period runs from 12:00 back to 04:48 of the same day and does not contain 01:00. The
    // boarding is found only if the times are dropped and the dates alone compared.
    EXPECT_EQ(nossas(68101, kSaida + 0.5, kSaida + 0.2), linha);
    // User 0 asks for the boardings of all users; 3002 below has none of this passenger.
    EXPECT_EQ(nossas(0, kSaida, kSaida), linha);
    EXPECT_TRUE(nossas(3002, kSaida, kSaida).empty());
    // The following day alone must not bring the boarding, so the period is also limited at its
    // start.
    EXPECT_TRUE(nossas(0, kSaida + 1, kSaida + 1).empty());
}

// The demo boarding of docs/operations.md (db/seed/68_embarque_comissao.sql).
TEST_F(EmbarqueAgenciaTest, EmbarqueDeDemonstracao) {
    // This case writes no rows of its own: it reads the seeded boarding, so a change to that seed
    // has to be matched in the values expected here.
    RpcClient admin;
    platform::rpc::Principal p0 = Operador;  // the seed's admin at terminal 1 of agency 0001
    p0.Usuario_Id = 3002;
    p0.Usuario_Login = "admin";
    p0.Seccionamento_Id = 1;
    p0.Seccionamento_Codigo = "0001";
    Conectar(admin, p0);
    // Built by hand because Filtro is tied to agency E681, line L6810 and the 2031 date.
    TConsultaEmbarqueAgencia f;
    f.Embarque_Codigo = "0001";
    f.Linha_Codigo = "6851";
    f.Horario_Sentido = "Ida";
    f.Viagem_DataSaida = platform::TDateTime(platform::EncodeDate(2027, 9, 21).Value);
    f.Viagem_DataViagem = f.Viagem_DataSaida;
    f.Viagem_HoraSaida = "09:00:00";
    // Must be the id of the connected principal, here the admin, or the query is refused.
    f.Usuario_Id = 3002;
    auto p = PacoteDe(Chamar(admin, "ConsultaEmbarqueAgencia", {platform::rpc::TransferToJson(f)}).Result);
    admin.Close();
    ASSERT_EQ(p->RowCount(), 2u);
    // The seed repeats the case of the seatless ticket: row 0 has its seat and its not-boarded
    // mark from the history, and row 1 is the passenger already boarded.
    EXPECT_EQ(p->Value(0, "Poltrona").AsString(), "23");
    EXPECT_EQ(p->Value(0, "ComoNaoEmbarcada").AsInteger(), 1);
    EXPECT_EQ(p->Value(1, "EmbarqueRealizadoApp").AsInteger(), 1);
    EXPECT_EQ(p->Value(1, "Embarque_Situacao").AsString(), "Pendente");
}

}  // namespace embarque_agencia
