// uSMAlp: the ALP module's method table, its creation and destruction, the status guards
// clients call before changing or serving an ALP, the agency changers and the history
// rows (see uSMAlp.h for the other files of the class).
#include "alp/uSMAlp.h"

#include "alp/uAlpComum.h"
#include "host/uLog.h"
#include "host/uPrincipal.h"
#include "host/uSMContainer.h"
#include "persons/uSMPessoa.h"
#include "platform/core/Exception.h"
#include "platform/db/Query.h"
#include "sales/uVendasGanchos.h"

namespace {

// A deleter that does nothing, paired with the null pointer FSMPessoa starts with until OnCreate
// puts a real module there.
void SemModulo(platform::rpc::ServerModule*) {}

// One statement of the agency changers: the agency id and the ALP id bound. Moving an
// ALP, its counterpart or its refund to another agency's books changes whose it is (every
// owner check of the ALP follows its issuing agency): a back-office correction, under the
// permission the support module's corrections need.
void AlterarAgencia(const char* sql, int32_t Alp_Id, int32_t Seccionamento_Id) {
    // Stands before the query is created, so a refused caller changes nothing. The four agency
    // changers all go through this function and hold no check of their own.
    ExigirAdministradorDeUsuarios();
    auto q = VelumarServidor->CriarADQueryGravacao();
    q->SetSQL(sql);
    q->ParamByName("Seccionamento_Id").SetAsInteger(Seccionamento_Id);
    q->ParamByName("Alp_Id").SetAsInteger(Alp_Id);
    // The number of changed rows is not read: an id that matches no row ends without an error.
    q->ExecSQL();
}

// True when the statement (its :Id parameter bound to the id) answers 1 in its first column.
bool Responde1(const char* sql, int32_t Id) {
    auto q = VelumarServidor->CriarADQueryGravacao();
    q->SetSQL(sql);
    q->ParamByName("Id").SetAsInteger(Id);
    q->Open();
    // The order matters: the field is read only once a row is known to exist and its value is not
    // NULL. No row, NULL and every number other than 1 all answer false.
    return !q->IsEmpty() && !q->Fields(0).IsNull() && q->Fields(0).AsInteger() == 1;
}

// The existence of a refund row decides; nothing in the row is looked at.
bool AlpDevolvida(int32_t Alp_Id) {
    auto q = VelumarServidor->CriarADQueryGravacao();
    q->SetSQL("SELECT Id FROM AlpDevolucao WHERE Alp_Id = :Alp_Id");
    q->ParamByName("Alp_Id").SetAsInteger(Alp_Id);
    q->Open();
    return !q->IsEmpty();
}

}  // namespace

// FSMPessoa stays null until OnCreate runs, so a method that uses it depends on that call having
// been made.
TSMAlp::TSMAlp() : FSMPessoa(nullptr, &SemModulo) {}
TSMAlp::~TSMAlp() = default;

// Builds the table clients call the module through. Each entry pairs a public name with a method
// and its parameter names, listed in the order the method takes them, and states whether it reads
// or writes. The rule texts describe checks that are made elsewhere, for instance in
// AlterarAgencia, so a changed check needs its text changed too.
void TSMAlp::Publish(platform::rpc::MethodTable<TSMAlp>& t) {
    namespace rule = platform::rpc::rule;
    // Shared by the changers of the destination, counterpart and refund agencies.
    // AlterarAgenciaEmitente carries its own longer wording, so a change to the rule has to be
    // made in both texts.
    constexpr const char* kRegraCorrecao =
        "on a TCP session the principal must hold the user administration permission the support "
        "module's corrections need (a back-office correction); web and in-process callers are "
        "trusted";
    // The two status guards return no value: a normal return means the ALP may go on, and a
    // refusal arrives as an exception.
    t.Publish("VerificaStatusAlp", &TSMAlp::VerificaStatusAlp, {"Alp_Id"})
        .Reads();
    t.Publish("ValidarStatusALP", &TSMAlp::ValidarStatusALP, {"Alp_Id"})
        .Reads();
    t.Publish("AlterarAgenciaEmitente", &TSMAlp::AlterarAgenciaEmitente, {"Alp_Id", "Seccionamento_Id"})
        .Writes(rule::Permission,
                "on a TCP session the principal must hold the user administration permission the support "
                "module's corrections need: moving an ALP to another agency's books is a back-office "
                "correction; web and in-process callers are trusted");
    t.Publish("AlterarAgenciaDestino", &TSMAlp::AlterarAgenciaDestino, {"Alp_Id", "Seccionamento_Id"})
        .Writes(rule::Permission, kRegraCorrecao);
    t.Publish("AlterarAgenciaEmitenteCP", &TSMAlp::AlterarAgenciaEmitenteCP, {"Alp_Id", "Seccionamento_Id"})
        .Writes(rule::Permission, kRegraCorrecao);
    t.Publish("AlterarAgenciaEmitenteDevolucacao", &TSMAlp::AlterarAgenciaEmitenteDevolucacao,
              {"Alp_Id", "Seccionamento_Id"})
        .Writes(rule::Permission, kRegraCorrecao);
    // Counted as a write because of the history line; the method itself runs no update on the ALP.
    t.Publish("ALPConfirmarVoltarPendente", &TSMAlp::ALPConfirmarVoltarPendente,
              {"pConfirmar", "pALP_Id", "pSessao"})
        .Writes(rule::Owner,
                "writes only a history line in the session's name: the session's user, agency and "
                "terminal must be the principal's, and the ALP must exist (an id that names no ALP is "
                "refused) and its issuing agency be the principal's (none recorded: refused)");
    t.Publish("LogHistorico", &TSMAlp::LogHistorico,
              {"Operacao", "Entidade", "Atributo", "Valor", "Chave", "Tipo", "Usuario"})
        .Writes(rule::Owner,
                "writes only a history line in the named user's name, who must be the principal's user");
    t.Publish("GerarNumero", &TSMAlp::GerarNumero, {"AlpTipo"})
        .Reads();
    t.Publish("GerarNumeroEConfirmarALP", &TSMAlp::GerarNumeroEConfirmarALP,
              {"iALP_Id", "Seccionamento_Id", "sALP_Tipo", "Seccionamento_Codigo", "cValor"})
        .Writes(rule::Owner,
                "the ALP's issuing agency must be the principal's (an ALP with none is refused), and the "
                "agency named for the card-programme sale and local time must be the principal's");
    t.Publish("CriarDataValidadeDaALP", &TSMAlp::CriarDataValidadeDaALP, {"Alp_Id"})
        .Writes(rule::Owner,
                "the ALP's issuing agency must be the principal's; an ALP with none is refused");
    t.Publish("CalculaDespesa", &TSMAlp::CalculaDespesa, {"Total"})
        .Reads();
    t.Publish("VerificarImpresso", &TSMAlp::VerificarImpresso, {"FImpresso", "Agencia_Codigo"})
        .Reads();
    // Each of these calls adds the methods of one subject to the same table t. A new group needs
    // its own call here, or its methods do not reach the table.
    PublishItinerario(t);
    PublishPagamento(t);
    PublishAtendimento(t);
    PublishAtendimentoCarga(t);
    PublishDevolucao(t);
    PublishContraPartida(t);
    PublishConversao(t);
    PublishVoucher(t);
    PublishEmail(t);
    PublishWebCheckin(t);
    PublishImpressao(t);
    // A provider, not a method: clients send changed rows through it. Owner covers whose ALP a row
    // belongs to, and State covers what its condition still allows, such as a refunded ALP being
    // read-only.
    t.Provider("dspAlp")
        .Writes(rule::Owner | rule::State,
                "every row of the tree is judged by its ALP: an ALP already recorded is changed only by "
                "its issuing agency (none recorded: refused) and never handed to another agency; a new "
                "ALP names the principal's agency and agent; a refunded ALP and its itineraries are "
                "read-only; an ALP with reservations is not deleted");
}

void TSMAlp::OnCreate() {
    // From here on FSMPessoa owns a real module in place of the null pointer set by the
    // constructor.
    FSMPessoa = platform::rpc::ServerModule::Create<TSMPessoa>();
    CriarProvedor();
}

void TSMAlp::OnDestroy() {
    // Releases the person module ahead of the destructor and leaves FSMPessoa null, so nothing
    // that needs it may run afterwards.
    FSMPessoa.reset();
}

// ---- Status guards ----

void TSMAlp::VerificaStatusAlp(int32_t Alp_Id) {
    // Tested first, so an ALP both refunded and confirmed is reported as refunded.
    if (AlpDevolvida(Alp_Id)) throw platform::Exception(kMsgAlpDevolvidaAlterar);
    // The IF turns a NULL Confirmada into 0, which lets the ALP pass. An id that names no ALP
    // gives no row and passes as well, so this guard does not prove that the ALP exists.
    if (Responde1("SELECT IF(Confirmada=1,1,0)As Confirmada FROM Alp WHERE Id = :Id", Alp_Id))
        throw platform::Exception("Esta Alp já foi confirmada, não é possível ser alterada.");
}

// The guard for serving an ALP, where VerificaStatusAlp is the one for changing it. It refuses a
// refunded or contested ALP but does not look at Confirmada, so a confirmed ALP passes.
void TSMAlp::ValidarStatusALP(int32_t Alp_Id) {
    if (AlpDevolvida(Alp_Id)) throw platform::Exception("Esta Alp já foi devolvida, não é possível ser atendida.");
    if (Responde1("SELECT IF(Contestada=1,1,0)As Contestada FROM Alp WHERE Id = :Id", Alp_Id))
        throw platform::Exception("Esta Alp já foi contestada, não é possível ser atendida.");
}

// ---- Agency changers: one statement each, for the back office only ----

void TSMAlp::AlterarAgenciaEmitente(int32_t Alp_Id, int32_t Seccionamento_Id) {
    AlterarAgencia("UPDATE Alp SET Seccionamento_Id_AgenciaEmitente = :Seccionamento_Id WHERE Alp.Id = :Alp_Id", Alp_Id,
                   Seccionamento_Id);
}

// Leaves the issuing agency alone, so the owner checks that follow that agency give the same
// answer afterwards.
void TSMAlp::AlterarAgenciaDestino(int32_t Alp_Id, int32_t Seccionamento_Id) {
    AlterarAgencia("UPDATE Alp SET Seccionamento_Id_AgenciaDestino = :Seccionamento_Id WHERE Alp.Id = :Alp_Id", Alp_Id,
                   Seccionamento_Id);
}

// The counterpart is found by the ALP it belongs to, not by its own id. For an ALP without a
// counterpart the statement changes nothing and raises no error.
void TSMAlp::AlterarAgenciaEmitenteCP(int32_t Alp_Id, int32_t Seccionamento_Id) {
    AlterarAgencia("UPDATE AlpContraPartida SET Seccionamento_Id_AgenciaEmitente = :Seccionamento_Id WHERE Alp_Id = "
                   ":Alp_Id",
                   Alp_Id, Seccionamento_Id);
}

// Works on the refund row, again found through Alp_Id; the issuing agency held in Alp itself stays
// as it was.
void TSMAlp::AlterarAgenciaEmitenteDevolucacao(int32_t Alp_Id, int32_t Seccionamento_Id) {
    AlterarAgencia("UPDATE AlpDevolucao SET Seccionamento_Id_AgenciaEmitente = :Seccionamento_Id WHERE Alp_Id = "
                   ":Alp_Id",
                   Alp_Id, Seccionamento_Id);
}

// ---- History ----

bool TSMAlp::ALPConfirmarVoltarPendente(bool pConfirmar, int32_t pALP_Id, const TSessao& pSessao) {
    // Both checks come before the write, so a session that is not the principal's, or an ALP of
    // another agency, leaves no history line.
    VerificarPrincipalSessao(pSessao);
    // The line records a change made to the ALP by its issuing agency (through dspAlp); one
    // for an id not yet used would be the history of the ALP that takes it.
    alp::VerificarAlpExistenteDoPrincipal(*VelumarServidor->ConexaoMysqlGravacao(), pALP_Id);
    // Records the new value of Confirmada as text, "1" for confirming and "0" for going back to
    // pending. The column in Alp is not touched here.
    VelumarServidor->LogHistorico(pSessao.Usuario_Id, "ALP", "Confirmada", pALP_Id, opAlteracao,
                                  pConfirmar ? "1" : "0");
    // The result is never false: a refusal leaves the method as an exception.
    return true;
}

void TSMAlp::LogHistorico(const std::string& Operacao, const std::string& Entidade, const std::string& Atributo,
                          const std::string& Valor, int32_t Chave, int32_t Tipo, int32_t Usuario) {
    // The caller supplies the user id, so it is compared with the principal before a line is
    // written in that user's name.
    VerificarPrincipalUsuario(Usuario);
    // Tipo goes before Chave here, the reverse of this method's own parameters. Both are int32_t,
    // so the compiler would not notice if they were swapped.
    VelumarServidor->LogHistoricoNew(Operacao, Entidade, Atributo, Valor, Tipo, Chave, Usuario);
}
