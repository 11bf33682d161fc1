// uSMUsuarioSenhas: the user module's profile changes, permission clones, passwords and
// the BP-e series of a terminal (see uSMUsuario.h). Grouped writes run in one transaction
// on the session's write connection and only ever commit or roll back their own work:
// the pooled connection stays open for the session's next call.
#include "host/uSMUsuario.h"

#include "base/KaScrambler.h"
#include "base/KaUtils.h"
#include "host/uPrincipal.h"
#include "host/uSerieBPeTerminal.h"
#include "host/uSMPrincipal.h"
#include "host/uSMContainer.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/core/Text.h"
#include "platform/db/Transaction.h"
#include "platform/packet/DataPacket.h"
#include "platform/db/EscritasVistas.h"
#include "platform/rpc/Module.h"

using platform::Variant;

// ---- Users and profiles ----

bool TSMUsuario::InserirPerfil(std::string Perfil, std::string Tipo) {
    ExigirAdministrador();
    auto q = VelumarServidor->CriarADQueryGravacao();
    // A profile is itself a row of Usuarios, the table that also holds the users; Usuarios.Perfil
    // points to it through IdUser. Only Nome and Tipo are written here. The method has no false
    // result: a failed insert reaches the caller as an exception.
    q->SetSQL("INSERT INTO Usuarios (Nome, Tipo) VALUES (:Nome, :Tipo) ");
    q->ParamByName("Nome").SetAsString(Perfil);
    q->ParamByName("Tipo").SetAsString(Tipo);
    q->ExecSQL();
    return true;
}

// The order matters: the author is resolved first, then the names are read, then the profile is
// updated. Read after the UPDATE, the join on Usuarios.Perfil would give the new profile as the
// previous one in the log text.
void TSMUsuario::AtualizarPerfil(std::string pLogin, int32_t pPerfil_Id, int32_t Usuario_Id) {
    ExigirAdministrador();
    const int32_t autor = UsuarioAtuante(Usuario_Id);
    auto ler = VelumarServidor->CriarADQueryGravacao();
    // Usuarios is joined to itself twice: with a user on profile 7 and pPerfil_Id 9, PerfilAtual
    // is row 7 and PerfilNovo is row 9. The LEFT JOINs keep the user's own row when it has no
    // profile yet or when the new id matches nothing.
    ler->SetSQL(
        "SELECT Usuarios.Nome, PerfilAtual.Nome AS Perfil_Nome, PerfilNovo.Nome AS PerfilNovo_Nome "
        "FROM Usuarios "
        "LEFT JOIN Usuarios AS PerfilAtual ON PerfilAtual.IdUser = Usuarios.Perfil "
        "LEFT JOIN Usuarios AS PerfilNovo ON PerfilNovo.IdUser = :Perfil_Id "
        "WHERE Usuarios.Login = :Login");
    ler->ParamByName("Perfil_Id").SetAsInteger(pPerfil_Id);
    ler->ParamByName("Login").SetAsString(pLogin);
    ler->Open();
    std::string nome, anterior, atual;
    for (ler->First(); !ler->Eof(); ler->Next()) {  // several rows: the last one counts
        nome = ler->FieldByName("Nome").AsString();
        anterior = ler->FieldByName("Perfil_Nome").AsString();
        atual = ler->FieldByName("PerfilNovo_Nome").AsString();
    }
    auto q = VelumarServidor->CriarADQueryGravacao();
    q->SetSQL("UPDATE Usuarios SET Perfil = :Perfil_Id WHERE Login = :Login");
    q->ParamByName("Perfil_Id").SetAsInteger(pPerfil_Id);
    q->ParamByName("Login").SetAsString(pLogin);
    q->ExecSQL();
    VelumarServidor->LogBanco("Velumar PDV", "Alteração de perfil",
                              "Alterou perfil do usuário: " + nome + "\rPerfil anterior: " + anterior +
                                  "\rPerfil atual: " + atual,
                              "", 1, autor);
}

void TSMUsuario::AtualizarSeccionamento(std::string Login, std::string Seccionamento_Codigo) {
    ExigirAdministrador();
    // The agency's id from a private principal module (an unknown code raises its message).
    const int32_t id = [&] {
        // The module lives only inside this lambda, so it is released before the update runs. An
        // exception from Secc_Id leaves the method here, with the user's row untouched.
        auto principal = platform::rpc::ServerModule::Create<TSMPrincipal>();
        return principal->Secc_Id(Seccionamento_Codigo);
    }();
    auto q = VelumarServidor->CriarADQueryGravacao();
    q->SetSQL("UPDATE Usuarios SET   Seccionamento_Id = :Seccionamento_Id WHERE Login = :Login");
    q->ParamByName("Seccionamento_Id").SetAsInteger(id);
    q->ParamByName("Login").SetAsString(Login);
    q->ExecSQL();
}

// Users and profiles share one table, so this gives the name of either. An unknown id gives an
// empty text.
std::string TSMUsuario::PerfilSetText(int32_t pId) {
    auto q = VelumarServidor->CriarADQueryLeitura();
    q->SetSQL("SELECT Nome FROM Usuarios WHERE IdUser = :Id");
    q->ParamByName("Id").SetAsInteger(pId);
    q->Open();
    return q->RecordCount() == 0 ? std::string() : q->FieldByName("Nome").AsString();
}

// Gives the profile's id as text, not its name: a user with Perfil 7 yields "7", which
// PerfilSetText can turn into a name. An unknown user and a NULL profile both give an empty text,
// which stays distinct from "0".
std::string TSMUsuario::PerfilUsuarioSetText(int32_t pId) {
    auto q = VelumarServidor->CriarADQueryLeitura();
    q->SetSQL("SELECT Perfil FROM Usuarios WHERE IdUser = :Id");
    q->ParamByName("Id").SetAsInteger(pId);
    q->Open();
    if (q->RecordCount() == 0 || q->FieldByName("Perfil").IsNull()) return {};
    return std::to_string(q->FieldByName("Perfil").AsInteger());
}

// Clones without history rows or log entries. Clonar uses the author only when it writes history,
// so here the look-up acts as a gate: if it raises, the clone is refused with false.
bool TSMUsuario::ClonarPerfilUsuario(int32_t pIdOrigem, int32_t pPerfilOrigem, int32_t pIdDestino,
                                     int32_t pPerfilDestino) {
    // A refusal is told, not folded into the false of a failed copy.
    ExigirAdministrador();
    int32_t autor = 0;
    try {
        autor = UsuarioAtuante(0);
    } catch (const std::exception&) {
        return false;
    }
    return Clonar(pIdOrigem, pPerfilOrigem, pIdDestino, pPerfilDestino, false, autor);
}

// Same copy as ClonarPerfilUsuario, but with history and log entries, signed with the author that
// UsuarioAtuante settles from pUsuario_Id.
bool TSMUsuario::ClonarPerfilUsuario_v2(int32_t pIdOrigem, int32_t pPerfilOrigem, int32_t pIdDestino,
                                        int32_t pPerfilDestino, int32_t pUsuario_Id) {
    ExigirAdministrador();
    int32_t autor = 0;
    try {
        autor = UsuarioAtuante(pUsuario_Id);
    } catch (const std::exception&) {
        return false;
    }
    return Clonar(pIdOrigem, pPerfilOrigem, pIdDestino, pPerfilDestino, true, autor);
}

// Replaces the destination's permissions with the origin's and aligns its profile, all or nothing.
// Both profile ids are the caller's word: they are compared and logged, never read from the
// database here.
bool TSMUsuario::Clonar(int32_t pIdOrigem, int32_t pPerfilOrigem, int32_t pIdDestino, int32_t pPerfilDestino,
                        bool comHistorico, int32_t usuario) {
    // A user cloned onto itself would only lose its rows to the delete below.
    if (pIdOrigem == pIdDestino && pPerfilOrigem == pPerfilDestino) return true;
    try {
        platform::Connection* conn = VelumarServidor->ConexaoMysqlGravacao();
        platform::Transaction t(*conn);
        platform::Query apagar(conn);
        // Deleting first makes the result an exact copy: a permission that only the destination
        // had must not survive. The three statements share conn, so the delete is undone if a
        // later insert fails.
        apagar.SetSQL("DELETE FROM Permissoes WHERE IdUser = :IdDestino");
        apagar.ParamByName("IdDestino").SetAsInteger(pIdDestino);
        apagar.ExecSQL();

        platform::Query origem(conn);
        // Reduces the column to two values: 0 stays 0, while 1, 5 or NULL give 1, because NULL=0
        // is not true and IF then takes its last argument.
        origem.SetSQL("SELECT ObjName, Modulo, IF(Bloqueio=0,0,1)As Bloqueio FROM Permissoes WHERE IdUser = :IdOrigem");
        origem.ParamByName("IdOrigem").SetAsInteger(pIdOrigem);
        origem.Open();
        platform::Query inserir(conn);
        inserir.SetSQL("INSERT INTO Permissoes (IdUser, ObjName, Modulo, Bloqueio) VALUES (:IdUser, :ObjName, :Modulo, :Bloqueio)");
        for (origem.First(); !origem.Eof(); origem.Next()) {
            // An empty Bloqueio compares as NULL and is copied as a block.
            const auto& b = origem.FieldByName("Bloqueio");
            const int bloqueio = (!b.IsNull() && b.AsInteger() == 0) ? 0 : 1;
            const std::string obj = origem.FieldByName("ObjName").AsString();
            inserir.ParamByName("IdUser").SetAsInteger(pIdDestino);
            inserir.ParamByName("ObjName").SetAsString(obj);
            inserir.ParamByName("Modulo").SetAsString(origem.FieldByName("Modulo").AsString());
            inserir.ParamByName("Bloqueio").SetAsInteger(bloqueio);
            inserir.ExecSQL();
            // The history speaks of the permission, not of the block: a row copied with Bloqueio 0
            // grants the object and is an "Inclusão", one with 1 withholds it and is an
            // "Exclusão".
            if (comHistorico)
                GravarHistorico(usuario, "Permissoes", "ObjName", pIdDestino,
                                         bloqueio == 0 ? "Inclusão" : "Exclusão", 0, obj);
        }
        // The destination receives the origin's profile. Cloning user 10 (profile 3) onto user 20
        // (profile 5) sets Perfil = 3 on user 20, and the log below reads previous 5, current 3.
        if (pPerfilDestino != pPerfilOrigem) {
            platform::Query perfil(conn);
            perfil.SetSQL("UPDATE Usuarios SET Perfil = :Perfil WHERE IdUser = :IdUser");
            perfil.ParamByName("Perfil").SetAsInteger(pPerfilOrigem);
            perfil.ParamByName("IdUser").SetAsInteger(pIdDestino);
            perfil.ExecSQL();
            if (comHistorico)
                GravarHistorico(usuario, "Usuarios", "Perfil", pIdDestino, "Alteração", 0,
                                         std::to_string(pPerfilOrigem));
        }
        if (comHistorico) {
            VelumarServidor->LogBanco("VRK XE", "Clone de usuário",
                                      "Clonou usuário.\rUsuário de Origem: " + std::to_string(pIdOrigem) +
                                          "\rUsuário de Destino: " + std::to_string(pIdDestino),
                                      "", 11, usuario);
            if (pPerfilDestino != pPerfilOrigem)
                VelumarServidor->LogBanco("VRK XE", "Alteração de perfil",
                                          "Alterou perfil de usuário.\rPerfil anterior: " +
                                              std::to_string(pPerfilDestino) +
                                              "\rPerfil atual: " + std::to_string(pPerfilOrigem),
                                          "", 11, usuario);
        }
        // An exception before this point unwinds the transaction object before the handler below
        // runs, so the rollback comes first and the server log entry after it.
        t.Commit();
        return true;
    } catch (const std::exception& e) {
        VelumarServidor->LogServidor("ClonarPerfilUsuario: " + platform::MessageOf(e));
        return false;
    }
}

// ---- Passwords ----

bool TSMUsuario::AtualizarSenhaUsuario(std::string Senha, std::string Login, int32_t IdUser) {
    // Before login a TCP session reaches this method only to replace the expired password
    // its login proved: that user's, under that user's login name, once.
    const bool antesDoLogin = SessaoVinculadaAoPrincipal() && !PrincipalAtual();
    // This check stands outside the try block on purpose: its refusal must reach the caller as an
    // exception, not become the plain false of a failed write.
    if (antesDoLogin) {
        // The id must match exactly, while the login ignores letter case and surrounding spaces:
        // "ANA " passes for "ana". A real change of login name is therefore refused before login.
        const auto troca = TrocaSenhaVencidaDaSessao();
        if (!troca || troca->Usuario_Id != IdUser ||
            !platform::SameText(platform::Trim(troca->Usuario_Login), platform::Trim(Login)))
            throw platform::Exception(kMsgSessaoNaoAutenticada);
    }
    try {
        // Another user's password: only with the administrator permission, and the row
        // then names who made the change, so the login asks the user for a new one.
        const int32_t autor = antesDoLogin ? IdUser : UsuarioAtuante(IdUser);
        // One check of "the own password, or the administrator's": it decides both kinds.
        platform::escritas::Verificado(platform::rpc::rule::Owner | platform::rpc::rule::Permission);
        // User 5 changing password 5 skips the permission look-up; user 5 changing password 8
        // needs it. The refusal comes before the transaction opens.
        if (autor != IdUser && !UsuarioPossuiPermissao(autor, kObjAdministrarUsuarios)) return false;

        platform::Connection* conn = VelumarServidor->ConexaoMysqlGravacao();
        platform::Transaction t(*conn);
        // Two users with one login would make the login's look-up ambiguous.
        platform::Query dono(conn);
        // The user's own row is left out, so saving a new password under an unchanged login is not
        // taken for a clash.
        dono.SetSQL("SELECT IdUser FROM Usuarios WHERE Login = :Login AND IdUser <> :Id LIMIT 1");
        dono.ParamByName("Login").SetAsString(Login);
        dono.ParamByName("Id").SetAsInteger(IdUser);
        dono.Open();
        if (dono.RecordCount() > 0) return false;

        // One encoded value goes to both Usuarios and AlteracaoSenha, which is what lets
        // SenhaUsuario and SenhaAnterior return the same form.
        const std::string codificada = CodificarSenha(Senha);
        platform::Query sha(conn);
        // The database computes the hash from the password as typed, not from the encoded form:
        // SHA2 with 512 gives 128 hexadecimal characters.
        sha.SetSQL("SELECT SHA2(:Senha, 512) AS Senha");
        sha.ParamByName("Senha").SetAsString(Senha);
        sha.Open();
        const std::string sha512 = sha.FieldByName("Senha").IsNull() ? std::string() : sha.FieldByName("Senha").AsString();
        sha.Close();

        platform::Query atualizar(conn);
        atualizar.SetSQL(
            "UPDATE Usuarios SET   Senha = :Senha,   SenhaSHA512 = :SenhaSHA512,   Login = :Login WHERE IdUser = :Id");
        atualizar.ParamByName("Senha").SetAsString(codificada);
        atualizar.ParamByName("SenhaSHA512").SetAsString(sha512);
        atualizar.ParamByName("Login").SetAsString(Login);
        atualizar.ParamByName("Id").SetAsInteger(IdUser);
        // Leaving here skips the commit and the history insert, so no password change is recorded
        // for an id that does not exist.
        if (atualizar.ExecSQL() == 0) return false;  // no such user

        // The clock is read once for both columns. Two reads around midnight could pair one day's
        // date with the next day's time.
        const platform::TDateTime agora = platform::Now();
        platform::Query historico(conn);
        historico.SetSQL(
            "INSERT INTO AlteracaoSenha (Usuario_Id_Alterador, Usuario_Id, DataAlteracao, HoraAlteracao, Senha ) "
            "VALUE (  :Usuario_Id_Alterador, :Usuario_Id, :DataAlteracao,  :HoraAlteracao, :Senha) ");
        historico.ParamByName("Usuario_Id_Alterador").SetAsInteger(autor);
        historico.ParamByName("Usuario_Id").SetAsInteger(IdUser);
        historico.ParamByName("DataAlteracao").SetAsDate(agora);
        historico.ParamByName("HoraAlteracao").SetAsTime(agora);
        historico.ParamByName("Senha").SetAsString(codificada);
        historico.ExecSQL();
        t.Commit();
        // The one-time exchange is closed only after the commit, so a failed write leaves it open
        // and the user can try again.
        if (antesDoLogin) EncerrarTrocaSenhaVencida();
        return true;
    } catch (const std::exception& e) {
        // Never the statement: it holds the password.
        VelumarServidor->LogServidor("AtualizarSenhaUsuario: falha ao gravar a senha do usuário " +
                                     std::to_string(IdUser));
        (void)e;
        return false;
    }
}

// Returns the column as stored, that is, the encoded form written by AtualizarSenhaUsuario;
// nothing is decoded here. An id with no row gives an empty text.
std::string TSMUsuario::SenhaUsuario(int32_t IdUser) {
    ExigirProprioUsuario(IdUser);
    auto q = VelumarServidor->CriarADQueryLeitura();
    q->SetSQL("SELECT Senha FROM Usuarios WHERE IdUser = :Id");
    q->ParamByName("Id").SetAsInteger(IdUser);
    q->Open();
    return q->RecordCount() == 0 ? std::string() : q->FieldByName("Senha").AsString();
}

std::string TSMUsuario::SenhaAnterior(int32_t IdUser) {
    ExigirProprioUsuario(IdUser);
    auto q = VelumarServidor->CriarADQueryLeitura();
    // LIMIT 1,1 skips the newest row and takes the one after it: with IDs 12, 9 and 4 the answer
    // comes from 9. Fewer than two rows give an empty text.
    q->SetSQL("SELECT Senha FROM AlteracaoSenha WHERE Usuario_Id = :Id  ORDER BY ID DESC LIMIT 1,1 ");
    q->ParamByName("Id").SetAsInteger(IdUser);
    q->Open();
    return q->RecordCount() == 0 ? std::string() : q->FieldByName("Senha").AsString();
}

void TSMUsuario::LogAlteracaoSenha(int32_t Usuario_Id, int32_t Usuario_Id_Alterador) {
    // The row records an administrator's reset: written by anyone else, it would force
    // another user to change the password, or restart one's own expiry without a change.
    ExigirAdministrador();
    auto q = VelumarServidor->CriarADQueryGravacao();
    // Date and time come from the database server here, whereas AtualizarSenhaUsuario sends the
    // host's clock. No password is stored with this row.
    q->SetSQL(
        "INSERT INTO AlteracaoSenha(Usuario_Id, Usuario_Id_Alterador, DataAlteracao, HoraAlteracao) "
        "VALUES(:Usuario_Id, :Usuario_Id_Alterador, CURRENT_DATE, CURRENT_TIME)");
    q->ParamByName("Usuario_Id").SetAsInteger(Usuario_Id);
    q->ParamByName("Usuario_Id_Alterador").SetAsInteger(UsuarioAtuante(Usuario_Id_Alterador));
    q->ExecSQL();
}

// ---- BP-e series of a terminal ----

// A terminal asks at its start: it claims its address and reads the series it has; the
// series it lacks are taken here only once it is approved (uSerieBPeTerminal.h), else
// when it first numbers a BP-e of the company, so a new computer name takes none.
bool TSMUsuario::BPe_VerificarSerie(std::string pUF, std::string pMAC, Variant& Dados) {
    // Cleared before anything can fail, so an exception or a terminal without series never leaves
    // the caller's earlier value in place.
    Dados = Variant();
    serie_bpe::ValidarMAC(pMAC);
    bool resultado = false;
    platform::Connection* conn = VelumarServidor->ConexaoMysqlGravacao();
    platform::Transaction t(*conn);
    // The claim must come before any series is read or taken, since series belong to the address.
    // It shares this transaction, so a newly recorded address is undone if a later step raises.
    serie_bpe::ReivindicarMAC(*conn, pMAC);

    platform::Query empresas(conn);
    // The fixed order by Id also orders the company locks that TomarSerie asks for, so two
    // terminals of one state request them in the same sequence.
    empresas.SetSQL(
        "SELECT pessoajuridica.CNPJ, pessoaempresa.Codigo AS Empresa FROM cnpjcentralizador "
        "JOIN pessoaempresa ON pessoaempresa.Id = cnpjcentralizador.PessoaEmpresa_Id "
        "JOIN pessoajuridica ON pessoajuridica.Id = cnpjcentralizador.PessoaJuridica_Id "
        "JOIN pessoa ON pessoa.Id = pessoajuridica.Pessoa_Id "
        "JOIN uf ON uf.Id = cnpjcentralizador.UF_Id "
        "WHERE UF.Sigla = :UF ORDER BY cnpjcentralizador.Id");
    empresas.ParamByName("UF").SetAsString(pUF);
    empresas.Open();
    // A state with no issuing company ends the call with an exception, not with false, and the
    // address claim above is rolled back with it.
    if (empresas.RecordCount() == 0) throw platform::EAbort();
    const bool aprovado = serie_bpe::TerminalAprovado(*conn);

    auto tabela = std::make_shared<platform::DataPacket>();
    // These sizes are the same limits that the substr calls apply when a row is appended; change
    // them together.
    for (auto [nome, tamanho] : {std::pair{"Empresa", 5}, {"Serie", 3}, {"CNPJ", 14}}) {
        platform::PacketField f;
        f.Name = nome;
        f.Size = tamanho;
        tabela->AddField(f);
    }
    platform::Query serie(conn);
    serie.SetSQL("SELECT   Serie,   CNPJ FROM bpecontroleserie WHERE MAC = :MAC   AND CNPJ = :CNPJ ");
    for (empresas.First(); !empresas.Eof(); empresas.Next()) {
        // Series rows hold the CNPJ as digits only, so "12.345.678/0001-95" must become
        // "12345678000195" or the look-up finds nothing.
        const std::string cnpj = DigitsOnly(empresas.FieldByName("CNPJ").AsString());
        const std::string empresa = empresas.FieldByName("Empresa").AsString();
        serie.ParamByName("MAC").SetAsString(pMAC);
        serie.ParamByName("CNPJ").SetAsString(cnpj);
        serie.Open();
        // Only an approved terminal gets a missing series here. If the company's highest is 041,
        // TomarSerie inserts 042 and the reopened query reads it back, so new and old series
        // follow the same path below. An unapproved terminal without one gets no row for that
        // company.
        if (serie.RecordCount() == 0 && aprovado) {
            serie.Close();
            serie_bpe::TomarSerie(*conn, pMAC, cnpj, empresa);
            serie.Open();
        }
        if (serie.RecordCount() > 0) {
            const std::string s = serie.FieldByName("Serie").AsString();
            tabela->AppendRow({Variant(empresa.substr(0, 5)), Variant(s.substr(0, 3)),
                               Variant(DigitsOnly(serie.FieldByName("CNPJ").AsString()).substr(0, 14))});
            // Each pass publishes a fresh copy, because tabela keeps growing while the published
            // packet is read-only. With two companies, Dados first holds one row and is then
            // replaced by a packet of two. It stays empty when no company has a series.
            Dados = Variant(std::shared_ptr<const platform::DataPacket>(
                std::make_shared<platform::DataPacket>(*tabela)));
            resultado = !s.empty();
        }
        serie.Close();
    }
    // Makes the claim and the series taken permanent together, and releases the terminal and
    // company locks.
    t.Commit();
    return resultado;
}
