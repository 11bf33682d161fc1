// uSMUsuario: the user module's method table, life cycle and providers, who acts in a
// call, and the permission reads, writes and history (see uSMUsuario.h). Every value a
// caller sends is bound as a parameter; the only client-written SQL (the permission
// filter and the history's date filter) is rebuilt by the SQL filter validator first.
// Those texts are measured before anything reads them and taken apart by plain scanning:
// a backtracking pattern over a long client text recurses until the stack runs out.
#include "host/uSMUsuario.h"

#include <cctype>
#include <string_view>

#include "host/uFonteProvedor.h"
#include "host/uPrincipal.h"
#include "host/uSMContainer.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "platform/db/Transaction.h"
#include "platform/packet/DataPacket.h"
#include "platform/db/EscritasVistas.h"
#include "platform/rpc/Module.h"

using platform::Variant;

// Each published method is declared with its parameter names in call order and marked as a read,
// or as a write together with the rule that guards it. The text beside a rule must stay in step
// with the check the method makes in its own body: the permission writes below call
// ExigirAdministrador themselves, so changing one side means changing the other.
void TSMUsuario::Publish(platform::rpc::MethodTable<TSMUsuario>& t) {
    using platform::rpc::Out;
    namespace rule = platform::rpc::rule;
    constexpr const char* kAdmProvedor = "changes need the user administration permission";
    constexpr const char* kAdm = "the principal holds the user administration permission";
    t.Provider("dspPerfil").Writes(rule::Permission, kAdmProvedor);
    t.Provider("dspUsuario").Writes(rule::Permission, kAdmProvedor);
    t.Provider("dspPermissoes").Writes(rule::Permission, kAdmProvedor);
    t.Publish("AplicarPerfil", &TSMUsuario::AplicarPerfil, {"IdUser", "Perfil", "Modulo"}).Reads();
    t.Publish("VerificarPermissaoUsuarioPerfil", &TSMUsuario::VerificarPermissaoUsuarioPerfil,
              {"IdUser", "IdPerfil", "ObjName"}).Reads();
    // Counted as a read although it changes the module: it stores a statement in FSQLPermissoes
    // for dspPermissoes and writes nothing to the database.
    t.Publish("CarregarPermissoes", &TSMUsuario::CarregarPermissoes, {"Filtro", "IdUser"}).Reads();
    t.Publish("ExistePermissao", &TSMUsuario::ExistePermissao, {"ObjName", "IdUser"}).Reads();
    t.Publish("PermissoesExtrasHabilitadas", &TSMUsuario::PermissoesExtrasHabilitadas,
              {"IdUser", "ObjName"}).Reads();
    t.Publish("PermissoesExtrasDesabilitadas", &TSMUsuario::PermissoesExtrasDesabilitadas,
              {"IdUser", "ObjName"}).Reads();
    t.Publish("CarregarListagemPermissoes", &TSMUsuario::CarregarListagemPermissoes,
              {"Usuario_Id", "Perfil_Id", "SomentePerfis", "CEEM_Descricao", "MenuAcoes"}).Reads();
    t.Publish("InserePermissaoPerfil", &TSMUsuario::InserePermissaoPerfil, {"IdUser", "ObjName"})
        .Writes(rule::Permission, kAdm);
    t.Publish("DeletarPermissoes", &TSMUsuario::DeletarPermissoes,
              {"IdUser", "Modulo", "ObjName", "Usuario_Id"})
        .Writes(rule::Permission, kAdm);
    t.Publish("InserePermissaoUsuario", &TSMUsuario::InserePermissaoUsuario,
              {"IdUser", "IdPerfil", "ObjName", "Usuario_Id"})
        .Writes(rule::Permission, kAdm);
    t.Publish("DesativarPermissao", &TSMUsuario::DesativarPermissao, {"IdUser", "ObjName", "Usuario_Id"})
        .Writes(rule::Permission, kAdm);
    t.Publish("GravarHistoricoPermissao", &TSMUsuario::GravarHistoricoPermissao,
              {"pUsuario", "pEntidade", "pAtributo", "pChave", "pOperacao", "pTipo", "pValor"})
        .Writes(rule::Permission, "the principal holds the user administration permission; the row names the "
                                  "principal as its author");
    t.Publish("CarregarHistoricoPermissao", &TSMUsuario::CarregarHistoricoPermissao,
              {"User", "FiltroPermissao", "FiltroData"}).Reads();
    t.Publish("InserirPerfil", &TSMUsuario::InserirPerfil, {"Perfil", "Tipo"}).Writes(rule::Permission, kAdm);
    t.Publish("AtualizarPerfil", &TSMUsuario::AtualizarPerfil, {"pLogin", "pPerfil_Id", "Usuario_Id"})
        .Writes(rule::Permission, kAdm);
    t.Publish("AtualizarSeccionamento", &TSMUsuario::AtualizarSeccionamento,
              {"Login", "Seccionamento_Codigo"})
        .Writes(rule::Permission, kAdm);
    t.Publish("PerfilSetText", &TSMUsuario::PerfilSetText, {"pId"}).Reads();
    t.Publish("PerfilUsuarioSetText", &TSMUsuario::PerfilUsuarioSetText, {"pId"}).Reads();
    t.Publish("ClonarPerfilUsuario", &TSMUsuario::ClonarPerfilUsuario,
              {"pIdOrigem", "pPerfilOrigem", "pIdDestino", "pPerfilDestino"})
        .Writes(rule::Permission, kAdm);
    t.Publish("ClonarPerfilUsuario_v2", &TSMUsuario::ClonarPerfilUsuario_v2,
              {"pIdOrigem", "pPerfilOrigem", "pIdDestino", "pPerfilDestino", "pUsuario_Id"})
        .Writes(rule::Permission, kAdm);
    // A login refused for an expired password lets its session set a new one (the method
    // itself refuses any other session or user).
    t.PublishBeforeLogin("AtualizarSenhaUsuario", &TSMUsuario::AtualizarSenhaUsuario, {"Senha", "Login", "IdUser"})
        .Writes(rule::Owner | rule::Permission,
                "the principal's own password (before login, only the user whose expired password the session "
                "proved); another user's only with the user administration permission");
    t.Publish("SenhaUsuario", &TSMUsuario::SenhaUsuario, {"IdUser"}).Reads();
    t.Publish("SenhaAnterior", &TSMUsuario::SenhaAnterior, {"IdUser"}).Reads();
    t.Publish("LogAlteracaoSenha", &TSMUsuario::LogAlteracaoSenha, {"Usuario_Id", "Usuario_Id_Alterador"})
        .Writes(rule::Permission, kAdm);
    // Dados is an output parameter. The method is declared as a write under the owner rule because
    // a check can add missing series rows.
    t.Publish("BPe_VerificarSerie", &TSMUsuario::BPe_VerificarSerie, {"pUF", "pMAC", Out("Dados")})
        .Writes(rule::Owner,
                "on a TCP session the address must be the principal terminal's own: a terminal claims one "
                "address no other terminal holds and keeps it (a second one is refused, one with another "
                "terminal's series needs the terminal's approval); the missing series rows of that address are "
                "added only for an approved terminal (sealed \"Ativo\" status or an administrator of users at "
                "it), never one changed");
}

namespace {

// The parameter values of a get-records request: a plain array of values, or an array of
// [name, value] pairs; the first value is taken.
Variant PrimeiroParametro(const Variant& params) {
    // Anything that is not a filled array gives an unassigned value, which the caller takes as
    // "not sent" and replaces with its own default.
    if (!params.IsArray()) return Variant();
    const auto& a = params.AsArray();
    if (a.empty()) return Variant();
    const Variant& v = a.front();
    // Both request forms end in the same value: ["U"] gives "U", and [["Tipo", "U"]] gives "U"
    // from the inner pair. The name in a pair is not compared with anything, so a provider that
    // uses this helper can take one parameter only.
    if (v.IsArray() && v.AsArray().size() >= 2) return v.AsArray()[1];
    return v;
}

}  // namespace

// Registers the three providers. Each Consulta is a function that builds a new query when called,
// so nothing is read from the database here. The definitions are moved into their provider and
// must not be used after AddProvider.
void TSMUsuario::OnCreate() {
    // dspPerfil: users or profiles of one type (the client's parameter Tipo; "P" when it
    // sends none), several rows per change allowed, rows located by the key only.
    TDefinicaoProvedor perfil;
    perfil.Consulta = [](const Variant& params) {
        auto q = VelumarServidor->CriarADQueryGravacao();
        q->SetSQL("SELECT IdUser, Nome, Tipo FROM Usuarios\nWHERE Tipo = :Tipo\nORDER BY Nome");
        Variant tipo = PrimeiroParametro(params);
        // An unassigned value and an empty one are treated alike, so a client that sends the
        // parameter without a value also gets the profiles ("P") and not an empty list.
        q->ParamByName("Tipo").SetAsString(tipo.IsUnassigned() || tipo.IsEmpty() ? "P" : tipo.AsString());
        return q;
    };
    perfil.Tabela = "Usuarios";
    perfil.CamposWhere = {"IdUser"};
    perfil.CamposGravaveis = {"Nome", "Tipo"};
    perfil.VariosRegistros = true;
    AddProvider("dspPerfil", CriarFonteProvedor(std::move(perfil)));

    // dspUsuario: the users with their profile, agency and state; passwords never travel.
    TDefinicaoProvedor usuario;
    usuario.Consulta = [](const Variant&) {
        auto q = VelumarServidor->CriarADQueryGravacao();
        q->SetSQL(
            "SELECT IdUser, Nome, Login, Tipo, Perfil, Seccionamento_Id, Ativo, Pessoa_Id_Funcionario "
            "FROM Usuarios WHERE Tipo = 'U' ORDER BY Nome");
        return q;
    };
    usuario.Tabela = "Usuarios";
    // Unlike dspPerfil, the whole selected row serves to locate the record, not only its key. A
    // change based on values that another session has replaced in the meantime therefore finds no
    // row, instead of overwriting the newer data.
    usuario.CamposWhere = {"IdUser", "Nome", "Login", "Tipo", "Perfil", "Seccionamento_Id", "Ativo",
                           "Pessoa_Id_Funcionario"};
    // IdUser is absent on purpose of the key: it locates a row and is not itself writable. A
    // column added to the select needs a decision for this list and for CamposWhere.
    usuario.CamposGravaveis = {"Nome", "Login", "Tipo", "Perfil", "Seccionamento_Id", "Ativo",
                               "Pessoa_Id_Funcionario"};
    AddProvider("dspUsuario", CriarFonteProvedor(std::move(usuario)));

    // dspPermissoes: the statement CarregarPermissoes prepared, which the client asks for
    // through OwnerData = [filter, user id].
    TDefinicaoProvedor permissoes;
    // Reads three fields that belong together: the SQL text, the user id for :IdUser_Bloqueio and
    // the filter that holds the values for the text's other parameters. CarregarPermissoes sets
    // all three, so it has to run before this function; the BeforeGetRecords handler below does
    // that.
    permissoes.Consulta = [this](const Variant&) {
        auto q = VelumarServidor->CriarADQueryGravacao();
        q->SetSQL(FSQLPermissoes);
        q->ParamByName("IdUser_Bloqueio").SetAsInteger(FIdUserPermissoes);
        FFiltroPermissoes.Bind(*q);
        return q;
    };
    permissoes.Tabela = "Permissoes";
    permissoes.CamposWhere = {"IdUser", "ObjName", "Modulo"};
    permissoes.CamposGravaveis = {"IdUser", "ObjName", "Modulo"};
    auto& dsp = AddProvider("dspPermissoes", CriarFonteProvedor(std::move(permissoes)));
    // Rebuilds the statement for each request from the request's own data, so the rows do not
    // depend on an earlier CarregarPermissoes call. An array with fewer than two items is refused.
    // An empty filter becomes "" (no condition) and an empty user id becomes 0: ["", 7] lists
    // every permission row and marks those blocked for user 7.
    dsp.BeforeGetRecords = [this](Variant& ownerData) {
        if (!ownerData.IsArray() || ownerData.AsArray().size() < 2)
            throw platform::Exception(kMsgOwnerDataPermissoes);
        const auto& a = ownerData.AsArray();
        CarregarPermissoes(a[0].IsEmpty() || a[0].IsUnassigned() ? std::string() : a[0].AsString(),
                           a[1].IsEmpty() || a[1].IsUnassigned() ? 0 : a[1].AsInteger());
    };
}

void TSMUsuario::OnDestroy() {
    FSQLPermissoes.clear();
}

// ---- Who acts ----

int32_t TSMUsuario::UsuarioAtuante(int32_t informado) {
    // Decides whose name goes into the history. In a session bound to a principal the id sent by
    // the caller is ignored and the principal's own is returned; only a session without that
    // binding keeps the id it was given.
    if (!SessaoVinculadaAoPrincipal()) return informado;
    auto p = PrincipalAtual();
    // A bound session without a current principal is an error. Falling back to the caller's id
    // here would let a row be signed with an id nobody had proved.
    if (!p) throw platform::Exception(kMsgSessaoNaoAutenticada);
    return p->Usuario_Id;
}

// The permission writes below call this before they open a transaction, so a refused caller leaves
// no row touched and holds no lock.
void TSMUsuario::ExigirAdministrador() { ExigirAdministradorDeUsuarios(); }

void TSMUsuario::ExigirProprioUsuario(int32_t IdUser) const {
    // Reported ahead of the early return, so the owner rule that Publish declares is reported for
    // sessions without a bound principal too.
    platform::escritas::Verificado(platform::rpc::rule::Owner);
    if (!SessaoVinculadaAoPrincipal()) return;
    auto p = PrincipalAtual();
    if (!p) throw platform::Exception(kMsgSessaoNaoAutenticada);
    // Compares the principal with the user whose data is to change and throws on a mismatch, so
    // callers need no result to test: returning at all means the call may go on.
    if (p->Usuario_Id != IdUser) throw platform::Exception(kMsgSenhaDeOutroUsuario);
}

namespace {

// A packet field of text.
platform::PacketField CampoTexto(const char* nome, int tamanho) {
    platform::PacketField f;
    f.Name = nome;
    f.Type = platform::FieldType::String;
    f.Size = tamanho;
    return f;
}

platform::PacketField CampoTipo(const char* nome, platform::FieldType tipo) {
    // Size keeps its default, which suits the date and time columns this is used for; text columns
    // go through CampoTexto, where the size matters.
    platform::PacketField f;
    f.Name = nome;
    f.Type = tipo;
    return f;
}

// A column's text cut to the field's size, as a client dataset keeps it.
Variant Texto(const platform::Field& campo, int tamanho) {
    // Null stays null and does not become an empty text, so the client can still tell a missing
    // value from a blank one.
    if (campo.IsNull()) return Variant::Null();
    // The size passed here has to equal the one declared for the same column in the packet's field
    // list. The callers repeat the number in both places, so change the two together.
    return Variant(platform::CharSubstr(campo.AsString(), 0, size_t(tamanho)));
}

// The packet is handed over as a pointer to const: once it is inside the Variant its rows can no
// longer be changed through it. Append every row before calling this.
Variant ComoPacote(std::shared_ptr<platform::DataPacket> p) {
    return Variant(std::shared_ptr<const platform::DataPacket>(std::move(p)));
}

// Rows of the user's own "ZUVIVO" rows of the object (any state), counted over every
// module for the merge rule of the user writes.
int ContarLinhasUsuario(int32_t IdUser, const std::string& ObjName, bool somenteZuvivo) {
    // With somenteZuvivo false the count covers every module, which is what FixarBloqueioUsuario
    // needs to find duplicates; with true it covers kModuloPdv only, which tells
    // InserePermissaoUsuario whether the user has a row of that module to reuse.
    auto q = VelumarServidor->CriarADQueryGravacao();
    q->SetSQL(std::string("SELECT COUNT(*) AS Qtd FROM Permissoes WHERE IdUser = :IdUser AND ObjName = :ObjName") +
              (somenteZuvivo ? " AND Modulo = :Modulo" : ""));
    q->ParamByName("IdUser").SetAsInteger(IdUser);
    q->ParamByName("ObjName").SetAsString(ObjName);
    // Bound under the same condition that put :Modulo into the text; the two must stay paired,
    // since without the flag the statement has no such parameter.
    if (somenteZuvivo) q->ParamByName("Modulo").SetAsString(kModuloPdv);
    q->Open();
    return q->FieldByName("Qtd").AsInteger();
}

void ApagarLinhasUsuario(int32_t IdUser, const std::string& ObjName) {
    // There is no condition on Modulo: the user's rows for the object go in every module, both
    // grants and blocks.
    auto q = VelumarServidor->CriarADQueryGravacao();
    q->SetSQL("DELETE FROM Permissoes WHERE IdUser = :IdUser AND ObjName = :ObjName");
    q->ParamByName("IdUser").SetAsInteger(IdUser);
    q->ParamByName("ObjName").SetAsString(ObjName);
    q->ExecSQL();
}

void InserirLinha(int32_t IdUser, const std::string& ObjName, int bloqueio) {
    // Adds the row without looking for an existing one, always under kModuloPdv. Callers must
    // first have found that there is none or have deleted it, or the object ends up with
    // duplicates. A bloqueio of 0 grants the object and 1 blocks it.
    auto q = VelumarServidor->CriarADQueryGravacao();
    q->SetSQL("INSERT INTO Permissoes (IdUser, Modulo, ObjName, Bloqueio) VALUES (:IdUser, :Modulo, :ObjName, :Bloqueio)");
    q->ParamByName("IdUser").SetAsInteger(IdUser);
    q->ParamByName("Modulo").SetAsString(kModuloPdv);
    q->ParamByName("ObjName").SetAsString(ObjName);
    q->ParamByName("Bloqueio").SetAsInteger(bloqueio);
    q->ExecSQL();
}

// A user's merge to one "ZUVIVO" row with this block state: fewer than two rows of the
// object (any module) get the state; more are replaced by one row.
void FixarBloqueioUsuario(int32_t IdUser, const std::string& ObjName, int bloqueio) {
    // With no row at all the UPDATE changes nothing and creates nothing, so callers come here only
    // after finding a row. One row keeps its module and gets the new state. Two rows, say one
    // under kModuloPdv and one under another module, count as 2: both are deleted and a single
    // kModuloPdv row is inserted.
    if (ContarLinhasUsuario(IdUser, ObjName, false) < 2) {
        auto q = VelumarServidor->CriarADQueryGravacao();
        q->SetSQL("UPDATE Permissoes SET Bloqueio = :Bloqueio WHERE IdUser = :IdUser AND ObjName = :ObjName");
        q->ParamByName("Bloqueio").SetAsInteger(bloqueio);
        q->ParamByName("IdUser").SetAsInteger(IdUser);
        q->ParamByName("ObjName").SetAsString(ObjName);
        q->ExecSQL();
    } else {
        ApagarLinhasUsuario(IdUser, ObjName);
        InserirLinha(IdUser, ObjName, bloqueio);
    }
}

// The users of a profile lose their own "ZUVIVO" rows of the object, so the profile's
// state applies to them unchanged.
void LimparUsuariosDoPerfil(int32_t Perfil, const std::string& ObjName) {
    // The EXISTS part picks the users: those of the profile who hold at least one kModuloPdv row
    // for the object. The delete itself has no module condition, so for those users the object's
    // rows in other modules go as well. Users without a kModuloPdv row keep what they have.
    auto q = VelumarServidor->CriarADQueryGravacao();
    // The inner select is wrapped as the derived table Pdv because MySQL refuses a DELETE whose
    // subquery reads the target table directly. Unwrapping it to simplify the text would make the
    // statement fail.
    q->SetSQL(
        "DELETE Permissao FROM Permissoes AS Permissao "
        "JOIN Usuarios ON Usuarios.IdUser = Permissao.IdUser "
        "WHERE Usuarios.Tipo = 'U' AND Usuarios.Perfil = :Perfil AND Permissao.ObjName = :ObjName "
        "AND EXISTS(SELECT 1 FROM (SELECT IdUser FROM Permissoes WHERE ObjName = :ObjName AND Modulo = :Modulo) AS Pdv "
        "WHERE Pdv.IdUser = Permissao.IdUser)");
    q->ParamByName("Perfil").SetAsInteger(Perfil);
    q->ParamByName("ObjName").SetAsString(ObjName);
    q->ParamByName("Modulo").SetAsString(kModuloPdv);
    q->ExecSQL();
}

bool ExisteLinhaPdv(int32_t IdUser, const std::string& ObjName, platform::Connection* conn) {
    // The caller chooses the connection. Inside a transaction it must be the writing one, so that
    // the check sees the rows this transaction has already changed; the plain lookup in
    // ExistePermissao uses the reading one. Bloqueio is not tested, so a row that blocks the
    // object also counts as existing.
    platform::Query q(conn);
    q.SetSQL("SELECT ObjName FROM Permissoes WHERE objname = :ObjName AND IdUser = :IdUser AND Modulo = :Modulo");
    q.ParamByName("ObjName").SetAsString(ObjName);
    q.ParamByName("IdUser").SetAsInteger(IdUser);
    q.ParamByName("Modulo").SetAsString(kModuloPdv);
    q.Open();
    return q.RecordCount() > 0;
}

// Refuses a client-written condition longer than the module accepts, before any scan.
void LimitarFiltro(const std::string& texto) {
    // size() counts bytes, and a text of exactly the maximum length still passes. Callers run this
    // before the first helper that scans the text.
    if (texto.size() > kTamanhoMaximoFiltro)
        throw platform::Exception("Filtro recusado: o texto passa de " + std::to_string(kTamanhoMaximoFiltro) +
                                  " caracteres.");
}

// The cast matters: the ctype functions are undefined for negative values, and where char is
// signed the bytes of accented letters are negative.
bool Espaco(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool CaractereDePalavra(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// Whether `texto` holds `palavra` at `pos`, ignoring letter case.
bool PalavraEm(std::string_view texto, size_t pos, std::string_view palavra) {
    // The length test comes first, so a position near or past the end is simply no match. Word
    // boundaries are not looked at: "ORDER" is also found in "ORDERS", and callers that need a
    // whole word check the neighbouring characters themselves.
    if (pos + palavra.size() > texto.size()) return false;
    for (size_t i = 0; i < palavra.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(texto[pos + i])) != std::toupper(static_cast<unsigned char>(palavra[i])))
            return false;
    return true;
}

size_t PularEspacos(std::string_view t, size_t i) {
    while (i < t.size() && Espaco(t[i])) ++i;
    // Returns t.size() when only spaces are left, so callers must compare the result with the size
    // before indexing.
    return i;
}

// The sort list "a [ASC|DESC], b ..." that must run to the end of `t` from `i`; each item
// is a name and its direction ("" when none). False when `t` does not end so.
bool LerListaOrdenacao(std::string_view t, size_t i, std::vector<std::pair<std::string, std::string>>& itens) {
    // Clearing here lets the caller reuse one vector for several attempts: a failed attempt may
    // leave items behind, and they must not mix with the next. "Historico.Id DESC, Autor.Nome"
    // gives ("Historico.Id", "DESC") and ("Autor.Nome", "").
    itens.clear();
    for (;;) {
        i = PularEspacos(t, i);
        // An item must begin with a letter or an underscore. That rejects column numbers, quoted
        // text and opening brackets, and also a comma with nothing after it, because the next
        // round then starts at the end of the text.
        if (i >= t.size() || !(std::isalpha(static_cast<unsigned char>(t[i])) || t[i] == '_')) return false;
        const size_t inicio = i;
        while (i < t.size() && (CaractereDePalavra(t[i]) || t[i] == '.')) ++i;
        std::string nome(t.substr(inicio, i - inicio));
        const size_t depois = PularEspacos(t, i);
        std::string direcao;
        for (const char* d : {"ASC", "DESC"}) {
            const size_t n = std::string_view(d).size();
            // A direction counts only after at least one space and as a whole word. In "Nome
            // DESCRICAO" the first four letters match DESC, but the next character continues the
            // word, so no direction is taken and the comma test below rejects the list.
            if (depois > i && PalavraEm(t, depois, d) && (depois + n == t.size() || !CaractereDePalavra(t[depois + n]))) {
                direcao = d;
                i = depois + n;
                break;
            }
        }
        itens.emplace_back(std::move(nome), std::move(direcao));
        i = PularEspacos(t, i);
        // After an item only the end of the text or a comma is accepted. This is what makes the
        // list run to the very end; any other character makes the whole attempt fail.
        if (i == t.size()) return true;
        if (t[i] != ',') return false;
        ++i;
    }
}

// Cuts a trailing "ORDER BY a [ASC|DESC], b ..." off a client's filter text and checks
// its names against the allowed ones; returns the rebuilt clause ("" when none). The
// first "ORDER BY" whose list runs to the end of the text is the one cut.
std::string SepararOrdenacao(std::string& texto, const std::vector<std::string>& permitidas) {
    // t is a view into texto, so texto must stay unchanged for as long as t is read. The only
    // assignment to it comes after the clause is complete, just before returning.
    const std::string_view t(texto);
    std::vector<std::pair<std::string, std::string>> itens;
    for (size_t pos = 0; pos < t.size(); ++pos) {
        if (!PalavraEm(t, pos, "ORDER")) continue;
        // Stops a match inside a longer word, such as the end of "REORDER".
        if (pos > 0 && CaractereDePalavra(t[pos - 1])) continue;
        size_t i = pos + 5;
        const size_t by = PularEspacos(t, i);
        // When no space follows ORDER, by equals i and the position is skipped, so "ORDERBY" is
        // not taken as the clause.
        if (by == i || !PalavraEm(t, by, "BY")) continue;
        i = by + 2;
        if (i >= t.size() || !Espaco(t[i])) continue;
        // An ORDER BY followed by anything but a plain list stays in the text, and the search goes
        // on behind it. What is not cut here reaches the SQL filter validator as part of the
        // condition.
        if (!LerListaOrdenacao(t, i, itens)) continue;

        std::string ordem;
        for (const auto& [nome, direcao] : itens) {
            bool ok = false;
            for (const auto& c : permitidas) ok = ok || platform::SameText(c, nome);
            // One name outside the list refuses the whole filter; dropping it silently would
            // return the rows in an order the client did not ask for.
            if (!ok) throw platform::Exception("Filtro recusado: ordenação por coluna não permitida: " + nome);
            if (!ordem.empty()) ordem += ", ";
            // The clause is put together from checked parts, not copied from the text: "order  by
            // historico.id desc" becomes " ORDER BY historico.id DESC". The name keeps the
            // client's letter case, because the comparison ignores case, while the direction comes
            // from the fixed words.
            ordem += nome + (direcao.empty() ? "" : " " + direcao);
        }
        size_t fim = pos;
        while (fim > 0 && Espaco(t[fim - 1])) --fim;
        // The spaces before the clause go too: "Historico.Id > 5  ORDER BY Autor.Nome" leaves
        // "Historico.Id > 5", and a text that is only an ORDER BY leaves an empty condition. The
        // right side is a new string, so it is complete before texto is overwritten.
        texto = std::string(t.substr(0, fim));
        return " ORDER BY " + ordem;
    }
    return {};
}

// Drops a leading keyword ("WHERE", "AND") from a client's condition.
std::string SemPalavraInicial(const std::string& texto, std::string_view palavra) {
    // "  WHERE Permissao.IdUser = 5" becomes "Permissao.IdUser = 5". Only one keyword is removed,
    // and a text that does not start with it comes back unchanged, leading spaces included.
    const size_t i = PularEspacos(texto, 0);
    if (!PalavraEm(texto, i, palavra)) return texto;
    const size_t fim = i + palavra.size();
    // Keeps a name that merely begins with the keyword: "ANDAR = 1" is not cut to "AR = 1".
    if (fim < texto.size() && CaractereDePalavra(texto[fim])) return texto;
    return texto.substr(PularEspacos(texto, fim));
}

// Drops the closing ") AS Consulta" (with an optional ";") that the client writes after
// its conditions; a text that does not end so is left as it is.
std::string SemFechoConsulta(const std::string& texto) {
    // Works backwards from the end on a view, so texto stays intact and each failed test can
    // return it whole. For "Permissao.IdUser = 5) AS Consulta;" it strips the semicolon, Consulta,
    // AS and the bracket in turn and returns "Permissao.IdUser = 5".
    std::string_view t(texto);
    auto aparar = [&t] {
        while (!t.empty() && Espaco(t.back())) t.remove_suffix(1);
    };
    auto terminaCom = [&t](std::string_view palavra) {
        return t.size() >= palavra.size() && PalavraEm(t, t.size() - palavra.size(), palavra);
    };
    aparar();
    if (!t.empty() && t.back() == ';') t.remove_suffix(1);
    aparar();
    if (!terminaCom("Consulta")) return texto;
    t.remove_suffix(8);
    // Consulta must be separated from what precedes it, so a longer name that only ends in those
    // letters is not cut.
    if (t.empty() || !Espaco(t.back())) return texto;
    aparar();
    if (!terminaCom("AS")) return texto;
    t.remove_suffix(2);
    aparar();
    // This test also settles the word boundary of AS: whatever stands before it, spaces aside,
    // must be the bracket, so a name ending in "as" fails here. Only this one bracket is removed;
    // those belonging to the conditions stay.
    if (t.empty() || t.back() != ')') return texto;
    t.remove_suffix(1);
    return std::string(t);
}

}  // namespace

// One row of Historico.Historico in the name of `usuario`.
void TSMUsuario::GravarHistorico(int32_t usuario, const std::string& entidade, const std::string& atributo, int32_t chave,
                     const std::string& operacao, int32_t tipo, const std::string& valor) {
    // Uses the writing connection, so when a caller runs it inside its transaction the history row
    // is kept or undone with the permission rows. Date and time come from the database server,
    // which gives rows from different application machines one clock.
    auto q = VelumarServidor->CriarADQueryGravacao();
    q->SetSQL(
        "INSERT INTO Historico.Historico (Usuario, Entidade, Atributo, Chave, Operacao, Tipo, Valor, "
        "DataOperacao, HoraOperacao) VALUE (:Usuario, :Entidade, :Atributo, :Chave, :Operacao, :Tipo, "
        ":Valor, CURRENT_DATE, CURRENT_TIME) ");
    q->ParamByName("Usuario").SetAsInteger(usuario);
    q->ParamByName("Entidade").SetAsString(entidade);
    q->ParamByName("Atributo").SetAsString(atributo);
    q->ParamByName("Chave").SetAsInteger(chave);
    q->ParamByName("Operacao").SetAsString(operacao);
    q->ParamByName("Tipo").SetAsInteger(tipo);
    q->ParamByName("Valor").SetAsString(valor);
    q->ExecSQL();
}

// ---- Permission reads ----

Variant TSMUsuario::AplicarPerfil(int32_t IdUser, int32_t Perfil, std::string Modulo) {
    // Refused before any query, so that an unset profile is reported as an error and not as an
    // empty list of permissions.
    if (Perfil == 0) throw platform::Exception(kMsgPerfilIndeterminado);
    auto q = VelumarServidor->CriarADQueryLeitura();
    // The shared statement stops before its grouping, and this tail completes it with one row per
    // module, user and object. Text added to the constant has to leave a GROUP BY possible at its
    // end.
    q->SetSQL(std::string(kSqlAplicarPerfil) +
              "GROUP BY Permissao.Modulo, Permissao.IdUser, Permissao.ObjName ORDER BY Permissao.ObjName");
    q->ParamByName("IdUser").SetAsInteger(IdUser);
    q->ParamByName("Perfil").SetAsInteger(Perfil);
    q->ParamByName("Modulo").SetAsString(Modulo);
    return VelumarServidor->ResultOleVariantQuery(*q);
}

bool TSMUsuario::VerificarPermissaoUsuarioPerfil(int32_t IdUser, int32_t IdPerfil, std::string ObjName) {
    return PermitidoNoPdv(IdUser, IdPerfil, ObjName);
}

bool TSMUsuario::UsuarioPossuiPermissao(int32_t IdUser, const std::string& ObjName) {
    // The leading :: selects the free function. Without it the name would resolve to this method,
    // which would call itself without end.
    return ::UsuarioPossuiPermissao(IdUser, ObjName);
}

void TSMUsuario::CarregarPermissoes(std::string Filtro, int32_t IdUser) {
    // The client writes the rest of the inner select: its conditions and the closing
    // ") AS Consulta". The closing is ours to write; the conditions are validated.
    LimitarFiltro(Filtro);
    // "WHERE Permissao.ObjName = 'x') AS Consulta" is reduced to "Permissao.ObjName = 'x'". Only
    // that bare condition may reach the validator, since the WHERE and the closing are added again
    // when the statement is built.
    std::string condicao = SemPalavraInicial(SemFechoConsulta(Filtro), "WHERE");
    platform::SqlFilterRules regras;
    // The names carry the alias of the inner select, because the condition is placed inside it;
    // the outer alias Consulta is not known there.
    regras.Columns = {"Permissao.IdUser", "Permissao.ObjName", "Permissao.Modulo", "Permissao.Bloqueio"};
    platform::SqlFilterResult filtro = platform::SqlFilter::Validate(condicao, regras);

    // UsuarioBloqueado concerns the user in :IdUser_Bloqueio, not the owner of the listed row. If
    // profile 3 has a row for an object and user 7 has a row with Bloqueio 1 for the same module
    // and object, then asking for user 7 returns the profile's row with UsuarioBloqueado 1.
    FSQLPermissoes =
        "SELECT Consulta.IdUser, Consulta.ObjName, Consulta.Modulo, Consulta.UsuarioBloqueado FROM ("
        "SELECT Permissao.IdUser, Permissao.ObjName, Permissao.Modulo, "
        "IF(EXISTS(SELECT 1 FROM Permissoes AS Bloqueio "
        "WHERE Bloqueio.IdUser = :IdUser_Bloqueio AND Bloqueio.Modulo = Permissao.Modulo "
        "AND Bloqueio.ObjName = Permissao.ObjName AND Bloqueio.Bloqueio = 1), 1, 0) AS UsuarioBloqueado "
        "FROM Permissoes AS Permissao " +
        (filtro.Sql.empty() ? std::string() : "WHERE " + filtro.Sql + " ") + ") AS Consulta";
    // The three fields are replaced only after validation, so a refused filter throws with the
    // previous statement still complete. filtro is moved last because the text above still reads
    // filtro.Sql.
    FIdUserPermissoes = IdUser;
    FFiltroPermissoes = std::move(filtro);

    // Opened once as the form's query is, so a statement the database refuses fails here.
    auto q = VelumarServidor->CriarADQueryGravacao();
    q->SetSQL(FSQLPermissoes);
    q->ParamByName("IdUser_Bloqueio").SetAsInteger(FIdUserPermissoes);
    FFiltroPermissoes.Bind(*q);
    q->Open();
    q->Close();
}

bool TSMUsuario::ExistePermissao(std::string ObjName, int32_t IdUser) {
    // Tells whether a kModuloPdv row exists, not whether the user may use the object: a blocking
    // row answers true as well, and the profile's rows are not consulted.
    return ExisteLinhaPdv(IdUser, ObjName, VelumarServidor->ConexaoMysqlLeitura());
}

namespace {

Variant PermissoesExtras(int32_t IdUser, int bloqueio) {
    // Lists the objects of the user's own kModuloPdv rows in one block state, leaving the profile
    // out. COALESCE makes a null Bloqueio count as 0, so such rows appear among the enabled ones
    // and in neither list twice.
    auto q = VelumarServidor->CriarADQueryLeitura();
    q->SetSQL(
        "SELECT Permissao.ObjName FROM Permissoes AS Permissao "
        "WHERE Permissao.IdUser = :IdUser AND Permissao.Modulo = :Modulo "
        "AND COALESCE(Permissao.Bloqueio, 0) = :Bloqueio");
    q->ParamByName("IdUser").SetAsInteger(IdUser);
    q->ParamByName("Modulo").SetAsString(kModuloPdv);
    q->ParamByName("Bloqueio").SetAsInteger(bloqueio);
    q->Open();
    auto p = std::make_shared<platform::DataPacket>(std::vector<platform::PacketField>{CampoTexto("ObjName", 50)});
    for (q->First(); !q->Eof(); q->Next()) p->AppendRow({Texto(q->FieldByName("ObjName"), 50)});
    return ComoPacote(std::move(p));
}

}  // namespace

// The second argument is published as ObjName but ignored: the whole list comes back whatever the
// client sends. It stays in the signature because the method table names two parameters.
Variant TSMUsuario::PermissoesExtrasHabilitadas(int32_t IdUser, std::string) {
    return PermissoesExtras(IdUser, 0);
}

Variant TSMUsuario::PermissoesExtrasDesabilitadas(int32_t IdUser, std::string) {
    return PermissoesExtras(IdUser, 1);
}

// Joins two sources: the unblocked rows of active users themselves, and the rows of active
// profiles spread over the active users who have that profile. The second and third arguments are
// unnamed because they take no part in the result.
Variant TSMUsuario::CarregarListagemPermissoes(int32_t Usuario_Id, int32_t, bool, std::string CEEM_Descricao,
                                               std::string MenuAcoes) {
    // The joins every part shares: employee, function, person and the agency's region.
    const std::string juncoes =
        "LEFT JOIN PessoaFuncionario ON PessoaFuncionario.Pessoa_Id = Usuarios.Pessoa_Id_Funcionario "
        "LEFT JOIN Funcao ON Funcao.Id = PessoaFuncionario.Funcao_Id "
        "LEFT JOIN Pessoa ON Pessoa.Id = Usuarios.Pessoa_Id_Funcionario "
        "LEFT JOIN PoloSeccionamento ON PoloSeccionamento.Seccionamento_Id = Usuarios.Seccionamento_Id "
        "LEFT JOIN Polo ON Polo.Id = PoloSeccionamento.Polo_Id "
        "LEFT JOIN CEEM ON CEEM.Id = Polo.CEEM_Id ";
    const std::string colunas =
        "SELECT PessoaFuncionario.CodigoSAT AS Usuario_Codigo, Pessoa.Nome AS Usuario_Nome, "
        "Usuarios.Login AS Usuario_Login, Funcao.Descricao AS Funcao, Permissao.ObjName, "
        "IF(Permissao.ObjName LIKE 'act%', 'Ação', 'Menu') AS Tipo, CEEM.Descricao AS CEEM_Descricao ";
    // Each condition switches itself off when its parameter is null, so one fixed text serves
    // every combination of filters. The names appear several times, in both halves of the union,
    // but are bound once each.
    const std::string filtros =
        "AND (:Usuario_Id IS NULL OR Usuarios.IdUser = :Usuario_Id) "
        "AND (:CEEM_Descricao IS NULL OR CEEM.Descricao = :CEEM_Descricao) "
        "AND (:ObjName IS NULL OR Permissao.ObjName = :ObjName) ";
    // In the profile half, the user's own rows can veto a grant. MAX over them in every module
    // gives 1 if at least one blocks, and the row is dropped; no own rows gives null, read as 0,
    // and it stays. A user who has an object both ways appears in both halves, and the outer GROUP
    // BY on object and login leaves one line.
    const std::string sql =
        "SELECT Lista.* FROM (" + colunas +
        "FROM Permissoes AS Permissao "
        "JOIN Usuarios ON Usuarios.IdUser = Permissao.IdUser AND Usuarios.Tipo = 'U' AND Usuarios.Ativo = 1 " +
        juncoes + "WHERE COALESCE(Permissao.Bloqueio, 0) = 0 " + filtros +
        "UNION ALL " + colunas +
        "FROM Permissoes AS Permissao "
        "JOIN Usuarios AS Perfil ON Perfil.IdUser = Permissao.IdUser AND Perfil.Tipo = 'P' AND Perfil.Ativo = 1 "
        "JOIN Usuarios ON Usuarios.Perfil = Perfil.IdUser AND Usuarios.Ativo = 1 " +
        juncoes +
        "WHERE COALESCE((SELECT MAX(Proprio.Bloqueio) FROM Permissoes AS Proprio "
        "WHERE Proprio.IdUser = Usuarios.IdUser AND Proprio.ObjName = Permissao.ObjName), 0) = 0 " +
        filtros +
        ") AS Lista GROUP BY CONCAT(Lista.ObjName, '-', Lista.Usuario_Login) "
        "ORDER BY Lista.Usuario_Nome, Lista.ObjName";
    auto q = VelumarServidor->CriarADQueryLeitura();
    q->SetSQL(sql);
    // Zero or a negative id means all users. The parameter is then cleared to a typed null and not
    // left unset, because the statement's IS NULL test needs a bound value. An empty text does the
    // same for the two filters below.
    if (Usuario_Id > 0) q->ParamByName("Usuario_Id").SetAsInteger(Usuario_Id);
    else q->ParamByName("Usuario_Id").Clear(platform::FieldType::Integer);
    if (!CEEM_Descricao.empty()) q->ParamByName("CEEM_Descricao").SetAsString(CEEM_Descricao);
    else q->ParamByName("CEEM_Descricao").Clear(platform::FieldType::String);
    if (!MenuAcoes.empty()) q->ParamByName("ObjName").SetAsString(MenuAcoes);
    else q->ParamByName("ObjName").Clear(platform::FieldType::String);
    q->Open();

    // The order and sizes of these fields must match the values in AppendRow below, which are
    // given by position. Permissao has no column in the query and is sent as null in every row, so
    // the client still finds the field.
    auto p = std::make_shared<platform::DataPacket>(std::vector<platform::PacketField>{
        CampoTexto("Usuario_Codigo", 10), CampoTexto("Usuario_Nome", 35), CampoTexto("Usuario_Login", 35),
        CampoTexto("Funcao", 25), CampoTexto("Permissao", 60), CampoTexto("ObjName", 40), CampoTexto("Tipo", 8),
        CampoTexto("CEEM_Descricao", 50)});
    for (q->First(); !q->Eof(); q->Next()) {
        p->AppendRow({Texto(q->FieldByName("Usuario_Codigo"), 10), Texto(q->FieldByName("Usuario_Nome"), 35),
                      Texto(q->FieldByName("Usuario_Login"), 35), Texto(q->FieldByName("Funcao"), 25),
                      Variant::Null(), Texto(q->FieldByName("ObjName"), 40), Texto(q->FieldByName("Tipo"), 8),
                      Texto(q->FieldByName("CEEM_Descricao"), 50)});
    }
    return ComoPacote(std::move(p));
}

// ---- Permission writes ----

// Each permission write is one transaction: the rows of the user or profile and the
// history row go together, and a deadlock with another session's write of the same rows
// runs the write again instead of reaching the caller.

void TSMUsuario::InserePermissaoPerfil(int32_t IdUser, std::string ObjName) {
    // Here IdUser is the id of a profile, as the last step shows by passing it on as the profile.
    // The object's old rows are deleted in every module before the insert, so granting it twice
    // still leaves one row, and a repeated transaction starts from the same state.
    ExigirAdministrador();
    platform::RetryTransaction(*VelumarServidor->ConexaoMysqlGravacao(), "InserePermissaoPerfil",
                               [&](platform::Connection&) {
        auto apagar = VelumarServidor->CriarADQueryGravacao();
        apagar->SetSQL("DELETE FROM Permissoes WHERE IdUser = :pIdUser AND ObjName = :pObjName");
        apagar->ParamByName("pIdUser").SetAsInteger(IdUser);
        apagar->ParamByName("pObjName").SetAsString(ObjName);
        apagar->ExecSQL();
        auto inserir = VelumarServidor->CriarADQueryGravacao();
        inserir->SetSQL("INSERT INTO Permissoes (IdUser, Modulo, ObjName) VALUES (:pIdUser, :Modulo, :pObjName)");
        inserir->ParamByName("pIdUser").SetAsInteger(IdUser);
        inserir->ParamByName("Modulo").SetAsString(kModuloPdv);
        inserir->ParamByName("pObjName").SetAsString(ObjName);
        inserir->ExecSQL();
        // Part of the same transaction: a user's older block or extra grant would otherwise
        // outlive the profile's new grant and keep overriding it.
        LimparUsuariosDoPerfil(IdUser, ObjName);
    });
}

void TSMUsuario::DeletarPermissoes(int32_t IdUser, std::string Modulo, std::string ObjName, int32_t Usuario_Id) {
    ExigirAdministrador();
    // Resolved before the transaction, so a missing principal fails with nothing changed, and a
    // repeated run signs the same author.
    const int32_t autor = UsuarioAtuante(Usuario_Id);
    platform::RetryTransaction(*VelumarServidor->ConexaoMysqlGravacao(), "DeletarPermissoes",
                               [&](platform::Connection&) {
        auto existe = VelumarServidor->CriarADQueryGravacao();
        existe->SetSQL(
            "SELECT IdUser FROM vrk.Permissoes WHERE IdUser = :IdUser AND Modulo = :Modulo AND ObjName = :ObjName");
        existe->ParamByName("IdUser").SetAsInteger(IdUser);
        existe->ParamByName("Modulo").SetAsString(Modulo);
        existe->ParamByName("ObjName").SetAsString(ObjName);
        existe->Open();
        // A missing row is no error: the deletion and its history line are skipped, but the users'
        // own rows are still cleared below. Asking twice for the same deletion therefore records
        // it once.
        if (existe->RecordCount() > 0) {
            auto apagar = VelumarServidor->CriarADQueryGravacao();
            apagar->SetSQL(
                "DELETE FROM vrk.Permissoes WHERE IdUser = :IdUser AND Modulo = :Modulo AND ObjName = :ObjName");
            apagar->ParamByName("IdUser").SetAsInteger(IdUser);
            apagar->ParamByName("Modulo").SetAsString(Modulo);
            apagar->ParamByName("ObjName").SetAsString(ObjName);
            // The row was found a moment ago, so zero deleted rows means it did not go as
            // expected. Throwing ends the write before a history line claims a deletion that did
            // not happen.
            if (apagar->ExecSQL() == 0) throw platform::Exception(kMsgNaoFoiPossivelAtualizar);
            GravarHistorico(autor, "Permissoes", "ObjName", IdUser, "Exclusão", 11, ObjName);
        }
        // Runs for a user's id as well as for a profile's, since the method does not tell them
        // apart; it affects only users whose Perfil equals the id.
        LimparUsuariosDoPerfil(IdUser, ObjName);
    });
}

void TSMUsuario::InserePermissaoUsuario(int32_t IdUser, int32_t IdPerfil, std::string ObjName, int32_t Usuario_Id) {
    ExigirAdministrador();
    const int32_t autor = UsuarioAtuante(Usuario_Id);
    platform::RetryTransaction(*VelumarServidor->ConexaoMysqlGravacao(), "InserePermissaoUsuario",
                               [&](platform::Connection& gravacao) {
        // When the profile already has the object, the user needs no row of his own: deleting his
        // rows removes a block along with them, and the profile's grant applies again. The check
        // uses the transaction's connection so that it reads the same state the writes below
        // change.
        if (ExisteLinhaPdv(IdPerfil, ObjName, &gravacao)) {
            ApagarLinhasUsuario(IdUser, ObjName);
        } else if (ContarLinhasUsuario(IdUser, ObjName, true) > 0) {
            // The user has a row but the profile does not grant the object, so the row is set to
            // unblocked. The count above guarantees at least one row, which the UPDATE inside
            // needs.
            FixarBloqueioUsuario(IdUser, ObjName, 0);
        } else {
            InserirLinha(IdUser, ObjName, 0);
        }
        // Written in all three cases, even when the grant came about by deleting rows. The text
        // "Inclusão" is what CarregarHistoricoPermissao compares to show "Habilitou", so its
        // spelling must match there.
        GravarHistorico(autor, "Permissoes", "ObjName", IdUser, "Inclusão", 11, ObjName);
    });
}

// Takes an object from one user without touching the profile. If the profile grants it, the user
// needs a row with Bloqueio 1 to override that; if not, deleting his own rows is enough. For a
// user of profile 3, with a row for the object under 3, the result is one blocking row.
bool TSMUsuario::DesativarPermissao(int32_t IdUser, std::string ObjName, int32_t Usuario_Id) {
    ExigirAdministrador();
    const int32_t autor = UsuarioAtuante(Usuario_Id);
    platform::RetryTransaction(*VelumarServidor->ConexaoMysqlGravacao(), "DesativarPermissao",
                               [&](platform::Connection& gravacao) {
        // Read inside the transaction, so a repeated run uses the profile the user has at that
        // moment. A value of 0 is treated as having no profile and goes straight to the deletion.
        const int32_t perfil = PerfilDoUsuario(IdUser);
        if (perfil != 0 && ExisteLinhaPdv(perfil, ObjName, &gravacao)) {
            // The profile grants it: the user keeps one row that blocks it.
            if (ExisteLinhaPdv(IdUser, ObjName, &gravacao)) FixarBloqueioUsuario(IdUser, ObjName, 1);
            else InserirLinha(IdUser, ObjName, 1);
        } else {
            // Only an extra grant of the user's own gave it.
            ApagarLinhasUsuario(IdUser, ObjName);
        }
        GravarHistorico(autor, "Permissoes", "ObjName", IdUser, "Exclusão", 11, ObjName);
    });
    // The result is always true; a failure reaches the caller as an exception, not as false.
    return true;
}

void TSMUsuario::GravarHistoricoPermissao(int32_t pUsuario, std::string pEntidade, std::string pAtributo,
                                          int32_t pChave, std::string pOperacao, int32_t pTipo,
                                          std::string pValor) {
    ExigirAdministrador();
    // The id the client sent passes through UsuarioAtuante, so in a bound session the row carries
    // the principal's id whatever pUsuario says. It is a single insert with nothing to keep in
    // step, so it needs no transaction of its own.
    GravarHistorico(UsuarioAtuante(pUsuario), pEntidade, pAtributo, pChave, pOperacao, pTipo, pValor);
}

// Lists permission changes, optionally for one user, one object and a client-written condition.
// The client's text passes through a fixed sequence: length check, leading AND removed, ORDER BY
// cut off, and the remainder validated.
Variant TSMUsuario::CarregarHistoricoPermissao(int32_t User, std::string FiltroPermissao, std::string FiltroData) {
    // The date filter is the client's own condition (and possibly its ORDER BY): only
    // columns of the listing pass, every literal becomes a parameter.
    static const std::vector<std::string> colunas = {
        "Historico.DataOperacao", "Historico.HoraOperacao", "Historico.Valor", "Historico.Chave",
        "Historico.Usuario",      "Historico.Operacao",     "Historico.Id",    "Autor.Nome",
        "Alterado.Nome"};
    LimitarFiltro(FiltroData);
    std::string condicao = SemPalavraInicial(FiltroData, "AND");
    // Must come before Validate: it shortens condicao in place, and the validator is then given
    // the condition alone. The same column list serves both, so a column that can be filtered can
    // also be sorted by.
    const std::string ordem = SepararOrdenacao(condicao, colunas);
    platform::SqlFilterRules regras;
    regras.Columns = colunas;
    platform::SqlFilterResult filtro = platform::SqlFilter::Validate(condicao, regras);

    // Both joins are inner, so a history row whose author or changed user is not in Usuarios does
    // not appear. Every Operacao other than "Inclusão" is shown as "Desabilitou". The fixed
    // Entidade and Tipo match what the permission writes above pass to GravarHistorico.
    std::string sql =
        "SELECT Autor.Nome AS AlteradoPor, "
        "IF(Historico.Operacao = 'Inclusão', 'Habilitou', 'Desabilitou') AS Operacao, "
        "Historico.Valor AS Menu, Historico.DataOperacao, Historico.HoraOperacao, "
        "Alterado.Nome AS UsuarioAlterado "
        "FROM Historico.Historico AS Historico "
        "JOIN VRK.Usuarios AS Autor ON Autor.IdUser = Historico.Usuario "
        "JOIN VRK.Usuarios AS Alterado ON Alterado.IdUser = Historico.Chave "
        "WHERE Historico.Entidade = 'Permissoes' AND Historico.Tipo = 11";
    if (User > 0) sql += " AND Historico.Chave = :Chave";
    if (!FiltroPermissao.empty()) sql += " AND Historico.Valor = :Valor";
    if (!filtro.Sql.empty()) sql += " AND " + filtro.Sql + " ";
    // Has to be the last piece, after every condition. The clause brings its own leading space and
    // is empty when the client gave none, in which case the order of the rows is left to the
    // database.
    sql += ordem;
    auto q = VelumarServidor->CriarADQueryGravacao();
    q->SetSQL(sql);
    // Repeats the tests used while building the text, so a parameter is bound exactly when its
    // placeholder was added. A new optional condition needs both halves.
    if (User > 0) q->ParamByName("Chave").SetAsInteger(User);
    if (!FiltroPermissao.empty()) q->ParamByName("Valor").SetAsString(FiltroPermissao);
    filtro.Bind(*q);
    q->Open();

    // Fields and AppendRow values correspond by position. Caption has no source in the query and
    // is sent as null in each row; date and time travel as separate typed fields, not as text.
    auto p = std::make_shared<platform::DataPacket>(std::vector<platform::PacketField>{
        CampoTexto("AlteradoPor", 35), CampoTexto("Operacao", 15), CampoTexto("Menu", 45),
        CampoTipo("DataOperacao", platform::FieldType::Date), CampoTipo("HoraOperacao", platform::FieldType::Time),
        CampoTexto("Caption", 60), CampoTexto("UsuarioAlterado", 35)});
    for (q->First(); !q->Eof(); q->Next()) {
        const auto& data = q->FieldByName("DataOperacao");
        const auto& hora = q->FieldByName("HoraOperacao");
        // A null date or time is passed on as null instead of being converted, since converting it
        // would show the client a moment that was never recorded.
        p->AppendRow({Texto(q->FieldByName("AlteradoPor"), 35), Texto(q->FieldByName("Operacao"), 15),
                      Texto(q->FieldByName("Menu"), 45),
                      data.IsNull() ? Variant::Null() : Variant(data.AsDateTime()),
                      hora.IsNull() ? Variant::Null() : Variant(hora.AsDateTime()), Variant::Null(),
                      Texto(q->FieldByName("UsuarioAlterado"), 35)});
    }
    return ComoPacote(std::move(p));
}
