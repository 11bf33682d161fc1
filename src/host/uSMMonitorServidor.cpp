// uSMMonitorServidor: the monitor module's answers taken from the service object: the
// session connection counts, the uptime, the listed point-of-sale connections and their
// versions, the database test of the calling session, and the newest published client
// version read on the local connection (see uSMMonitor.h).
#include <map>
#include <string>

#include "base/KaDialogs.h"
#include "host/uSMContainer.h"
#include "host/uSMMonitor.h"
#include "platform/core/Text.h"
#include "platform/db/MemTable.h"
#include "platform/packet/DataPacket.h"

namespace {

// The methods below reach the service object through this accessor, so a null pointer becomes a
// readable exception instead of a null dereference. The counts and the uptime let that exception
// through, the two packet methods prefix its text, and TesteBancoDados turns it into false.
TVelumarServidor& Servidor() {
    if (!VelumarServidor) throw platform::Exception("Servidor DataSnap não iniciado.");
    return *VelumarServidor;
}

// The Variant shares ownership of the packet and exposes it as const, so whoever receives the
// answer can keep it after the local table is gone.
platform::Variant Pacote(platform::MemTable& tabela) {
    return platform::Variant(std::shared_ptr<const platform::DataPacket>(platform::DataPacket::FromMemTable(tabela)));
}

// The pointer form of dynamic_cast gives null for a foreign exception type instead of throwing, so
// std exceptions fall through to what().
std::string Mensagem(const std::exception& e) {
    if (auto* p = dynamic_cast<const platform::Exception*>(&e)) return p->Message();
    return e.what();
}

}  // namespace

// The order follows what the database function Func_Digits returns, not the text itself: compared
// as text, "1.10" would come before "1.9". When no row meets all four conditions the result is an
// empty string; a query failure goes up to the caller.
std::string TSMMonitor::VersaoClientePublicada() {
    std::unique_ptr<platform::Query> q = Servidor().CriarADQueryLeituraLocal();
    q->SetSQL(
        "SELECT    Versao.Descricao As NumeroVersao FROM Versao WHERE Versao.Publicada=1   AND "
        "Versao.Ativo=1   AND Versao.Sistema_Id=2   AND Versao.TipoAtualizacao = 'Todos' ORDER BY "
        "Func_Digits(Versao.Descricao) DESC LIMIT 1 ");
    q->Open();
    return q->IsEmpty() ? std::string() : q->FieldByName("NumeroVersao").AsString();
}

int32_t TSMMonitor::RetornaQtConexaoGravacao() { return int32_t(Servidor().QtdConexoesGravacao()); }

int32_t TSMMonitor::RetornaQtConexaoLeitura() { return int32_t(Servidor().QtdConexoesLeitura()); }

// The difference of the two date-times is in days, the unit FormatarTempoAtivo expects: a start
// 1.5 days ago gives "1 dia(s), 12 hora(s) e 0 minuto(s)". If the clock is set back to before the
// start, the negative span is shown as zero.
std::string TSMMonitor::RetornaTempoAtivo() {
    return FormatarTempoAtivo(double(platform::Now()) - double(Servidor().DataHoraInicio()));
}

platform::Variant TSMMonitor::RetornaUsuariosConectados() {
    try {
        platform::MemTable cds;
        cds.AddFieldDef("Estacao", platform::FieldType::String, 50);
        cds.AddFieldDef("Versao", platform::FieldType::String, 20);
        cds.AddFieldDef("SeccionamentoCodigo", platform::FieldType::String, 10);
        cds.AddFieldDef("SeccionamentoNome", platform::FieldType::String, 50);
        cds.AddFieldDef("IP", platform::FieldType::String, 30);
        cds.AddFieldDef("Sessao", platform::FieldType::String, 50);
        cds.AddFieldDef("VersaoSO", platform::FieldType::String, 50);
        cds.AddFieldDef("Terminal_Id", platform::FieldType::Integer);
        cds.CreateDataSet();

        // A copy taken under the list's monitor: the agency look-ups below then run
        // without holding it, so a slow database never stalls connects and disconnects.
        // Each agency is looked up once per call: the terminals of one agency share it.
        const std::vector<TConexaoDataSnap> lista = Servidor().ListaUsuarios();
        // Created at the first agency code that needs a look-up, so a list without codes runs no
        // query here.
        std::unique_ptr<platform::Query> q;
        std::map<std::string, std::string> nomes;
        for (const TConexaoDataSnap& c : lista) {
            std::string nome;
            if (!c.SeccionamentoCodigo.empty()) {
                auto it = nomes.find(c.SeccionamentoCodigo);
                if (it == nomes.end()) {
                    if (!q) {
                        q = Servidor().CriarADQueryLeituraLocal();
                        q->SetSQL("SELECT Nome FROM Seccionamento WHERE Codigo = :Codigo");
                    }
                    // One query serves all the codes: it is closed before the parameter changes,
                    // then reopened to fetch the new row.
                    q->Close();
                    q->ParamByName("Codigo").SetAsString(c.SeccionamentoCodigo);
                    q->Open();
                    std::string n;
                    if (!q->IsEmpty())
                        n = platform::CharSubstr(platform::Trim(q->FieldByName("Nome").AsString()), 0, 50);
                    // A code with no matching row is stored too, with an empty name. Three
                    // terminals of one unknown agency therefore cost one query, not three.
                    it = nomes.emplace(c.SeccionamentoCodigo, std::move(n)).first;
                }
                nome = it->second;
            }
            cds.Append();
            cds.FieldByName("Estacao").SetAsString(c.Estacao);
            cds.FieldByName("Sessao").SetAsString(c.Sessao);
            cds.FieldByName("Terminal_Id").SetAsInteger(c.TerminalId);
            cds.FieldByName("IP").SetAsString(c.IP);
            cds.FieldByName("Versao").SetAsString(c.Versao);
            cds.FieldByName("SeccionamentoCodigo").SetAsString(c.SeccionamentoCodigo);
            cds.FieldByName("VersaoSO").SetAsString(c.VersaoSO);
            // Without an agency code the name field is left unset; with an unknown code it is set
            // to an empty string.
            if (!c.SeccionamentoCodigo.empty()) cds.FieldByName("SeccionamentoNome").SetAsString(nome);
            cds.Post();
        }
        return Pacote(cds);
    } catch (const std::exception& e) {
        // One failed look-up ends the whole answer: the rows already built are dropped and the
        // caller gets the error, not a partial list.
        RaiseError("Erro ao retornar usuários conectados: " + Mensagem(e));
    }
}

// Groups the connections in the table itself, one row per version. Versions 1.2, 1.3 and 1.2 give
// two rows: Qtd 2 for 1.2, then Qtd 1 for 1.3.
platform::Variant TSMMonitor::RetornaVersoesConectadas() {
    try {
        platform::MemTable cds;
        cds.AddFieldDef("Qtd", platform::FieldType::Integer);
        cds.AddFieldDef("Versao", platform::FieldType::String, 20);
        cds.CreateDataSet();
        for (const TConexaoDataSnap& c : Servidor().ListaUsuarios()) {
            // The monitor's own station is left out of the totals; RetornaUsuariosConectados
            // applies no such test.
            if (c.Estacao == kEstacaoMonitor) continue;
            // The field keeps 20 characters: a longer version is sought as it is stored,
            // so its connections still add up in one row.
            const std::string versao = platform::CharSubstr(c.Versao, 0, 20);
            // A successful Locate leaves the table on the matching row, which is the one Edit then
            // changes.
            if (cds.Locate("Versao", platform::Variant(versao))) {
                cds.Edit();
                cds.FieldByName("Qtd").SetAsInteger(cds.FieldByName("Qtd").AsInteger() + 1);
            } else {
                cds.Append();
                cds.FieldByName("Qtd").SetAsInteger(1);
            }
            cds.FieldByName("Versao").SetAsString(versao);
            // Closes either the Edit or the Append before the next Locate.
            cds.Post();
        }
        return Pacote(cds);
    } catch (const std::exception& e) {
        RaiseError("Erro ao retornar versões conectadas: " + Mensagem(e));
    }
}

// Tests the write connection first and stops at the first failure, so false does not tell which of
// the two failed.
bool TSMMonitor::TesteBancoDados() {
    try {
        platform::Connection* gravacao = Servidor().ConexaoMysqlGravacao();
        if (!gravacao) return false;
        // DO evaluates an expression without returning rows, so this makes a round trip to the
        // database without touching a table.
        gravacao->ExecSQL("DO 0;");
        platform::Connection* leitura = Servidor().ConexaoMysqlLeitura();
        if (!leitura) return false;
        leitura->ExecSQL("DO 0;");
        return true;
    } catch (...) {
        return false;
    }
}
