// uSMEvento: the reference look-up module's method table (see uSMEvento.h).
#include "pricing/uSMEvento.h"

namespace {

// Each service's methods, in the order clients have always seen them.
void PublicarSeccionamento(platform::rpc::MethodTable<TSMEvento>& table) {
    // Each entry pairs a published name with a member of the service and the names of its
    // parameters. The service is reached through the accessor, so nothing here holds an instance.
    // Every entry must also declare whether it reads or writes; in this group only EnviarEmail
    // writes.
    auto t = table.Service<&TSMEvento::Seccionamento>();
    namespace rule = platform::rpc::rule;
    t.Publish("Seccionamento_Id", &TEventoSeccionamento::Seccionamento_Id, {"Codigo"}).Reads();
    t.Publish("Seccionamento_Tipo", &TEventoSeccionamento::Seccionamento_Tipo, {"Codigo"}).Reads();
    // Seccionamento_UF and SeccionamentoUF are two published names with a member each, although
    // both take the same Codigo. Neither can be dropped as a duplicate without taking a name away
    // from clients.
    t.Publish("Seccionamento_UF", &TEventoSeccionamento::Seccionamento_UF, {"Codigo"}).Reads();
    t.Publish("SeccionamentoUF", &TEventoSeccionamento::SeccionamentoUF, {"Codigo"}).Reads();
    t.Publish("Seccionamento_BloqueioReservaPoltrona", &TEventoSeccionamento::Seccionamento_BloqueioReservaPoltrona,
              {"Codigo"}).Reads();
    t.Publish("SeccionamentoSetText", &TEventoSeccionamento::SeccionamentoSetText, {"Text", "Filtro"}).Reads();
    t.Publish("SeccionamentoBloqueadoVendaGratuidade", &TEventoSeccionamento::SeccionamentoBloqueadoVendaGratuidade,
              {"sCodigo"}).Reads();
    t.Publish("AgenciaBloqueadaVendaDinheiro", &TEventoSeccionamento::AgenciaBloqueadaVendaDinheiro,
              {"iSeccionamento_Id"}).Reads();
    t.Publish("AgenciaAtendeKaCARD", &TEventoSeccionamento::AgenciaAtendeKaCARD, {"sSeccionamento_Codigo"}).Reads();
    t.Publish("VerificarSeEmiteTaxaEmbarque", &TEventoSeccionamento::VerificarSeEmiteTaxaEmbarque,
              {"pSeccionamento_Id"}).Reads();
    t.Publish("PessaEmpresaSeccionamentoEmitente", &TEventoSeccionamento::PessaEmpresaSeccionamentoEmitente,
              {"sSeccionamento_Codigo"}).Reads();
    t.Publish("VerificarIntermediacaoAtiva", &TEventoSeccionamento::VerificarIntermediacaoAtiva,
              {"Seccionamento_Codigo"}).Reads();
    t.Publish("VerificarIntermediacaoTipoTrecho", &TEventoSeccionamento::VerificarIntermediacaoTipoTrecho,
              {"Seccionamento_Codigo"}).Reads();
    t.Publish("FiltroSetor", &TEventoSeccionamento::FiltroSetor, {"CampoSeccionamento_Id"}).Reads();
    // Takes the trip id first and the boarding code second. The mix of ids and codes recurs in
    // this group: the parameter name tells which one a method expects, and the two are not
    // interchangeable.
    t.Publish("CarregarListaSeccionamentoEmbarqueAlternativo",
              &TEventoSeccionamento::CarregarListaSeccionamentoEmbarqueAlternativo,
              {"iViagem_Id", "sCodigo_Embarque"}).Reads();
    t.Publish("Seccionamento_TimeZone", &TEventoSeccionamento::Seccionamento_TimeZone, {"Codigo"}).Reads();
    t.Publish("Seccionamento_DataHora", &TEventoSeccionamento::Seccionamento_DataHora, {"Codigo"}).Reads();
    t.Publish("Seccionamento_Fuso", &TEventoSeccionamento::Seccionamento_Fuso, {"Codigo"}).Reads();
    t.Publish("BuscarSeccKm", &TEventoSeccionamento::BuscarSeccKm, {"Seccionamento_Codigo", "Linha_Codigo"}).Reads();
    t.Publish("BuscarSentido", &TEventoSeccionamento::BuscarSentido,
              {"Origem", "Destino", "Embarque", "Desembarque", "Linha_Codigo"}).Reads();
    t.Publish("VerificarSeccionamentoRegiao", &TEventoSeccionamento::VerificarSeccionamentoRegiao,
              {"Seccionamento_Id"}).Reads();
    // TPrecificacaoRegras::VerificarVendaMelhorIdade calls this member directly with type 6, so a
    // change in its arguments or meaning also reaches the pricing rules and not only remote
    // clients.
    t.Publish("VerificaRegraPorDataVigente", &TEventoSeccionamento::VerificaRegraPorDataVigente,
              {"Seccionamento_Id", "Tipo", "DataViagem"}).Reads();
    t.Publish("Parametro", &TEventoSeccionamento::Parametro, {"Nome", "Seccionamento_Codigo"}).Reads();
    // The published name differs from the member: clients call EnviarEmail and reach
    // EnviarEmailRemoto. It is declared as a write under the Permission rule, with the reason
    // stored beside it; if the member's behaviour changes, that text has to change with it.
    t.Publish("EnviarEmail", &TEventoSeccionamento::EnviarEmailRemoto, {"aDados"})
        .Writes(rule::Permission,
                "on a TCP session the principal must hold the user administration permission (a client's "
                "message goes out under the company's sender to any address); the server's own notices are "
                "queued inside its flows, and web and in-process callers are trusted");
}

void PublicarUF(platform::rpc::MethodTable<TSMEvento>& table) {
    // All the entries of this group are declared as reads, so no access rule is attached to any of
    // them. An entry that starts to change data needs Writes with a rule and a reason, as
    // EnviarEmail has.
    auto t = table.Service<&TSMEvento::UF>();
    using platform::rpc::Out;
    t.Publish("LocalidadeSetText", &TEventoUF::LocalidadeSetText, {"Text"}).Reads();
    t.Publish("LocalidadeBairroSetText", &TEventoUF::LocalidadeBairroSetText, {"Text"}).Reads();
    t.Publish("LocalidadeLogradouroSetText", &TEventoUF::LocalidadeLogradouroSetText, {"Text"}).Reads();
    t.Publish("UFSetText", &TEventoUF::UFSetText, {"Text", "Filtro"}).Reads();
    t.Publish("UFPaisSetText", &TEventoUF::UFPaisSetText, {"Pais_Id"}).Reads();
    // Without a list of names the entry publishes a method that takes no parameters;
    // ListaBandeiraTEF and ListaRedeTEF below do the same.
    t.Publish("UF_ContingenciaManual", &TEventoUF::UF_ContingenciaManual).Reads();
    // This entry takes the codes of origin and destination, while the next one takes the two UF
    // values themselves. In both, the origin comes first.
    t.Publish("ICMSUFEquivalencia_Seccionamento", &TEventoUF::ICMSUFEquivalencia_Seccionamento,
              {"pOrigem_Codigo", "pDestino_Codigo"}).Reads();
    t.Publish("ICMSUFEquivalencia_UF", &TEventoUF::ICMSUFEquivalencia_UF, {"pUF_Origem", "pUF_Destino"}).Reads();
    t.Publish("ValorReducaoBaseDeCalculoUF", &TEventoUF::ValorReducaoBaseDeCalculoUF,
              {"pOrigem_Codigo", "pDestino_Codigo", "pValorTarifa"}).Reads();
    t.Publish("VerificaTrechoEstadual", &TEventoUF::VerificaTrechoEstadual, {"Embarque", "Desembarque"}).Reads();
    t.Publish("VerificarLinhaEstadual", &TEventoUF::VerificarLinhaEstadual, {"Linha_Codigo"}).Reads();
    t.Publish("VerificarSeLinhaEstadualRondonia", &TEventoUF::VerificarSeLinhaEstadualRondonia, {"Linha_Codigo"})
        .Reads();
    t.Publish("LojaTEF_MultiEmpresa", &TEventoUF::LojaTEF_MultiEmpresa, {"pUF", "pEmpresa"}).Reads();
    t.Publish("LojaPIX_MultiEmpresa", &TEventoUF::LojaPIX_MultiEmpresa, {"pUF", "pEmpresa"}).Reads();
    t.Publish("UFHabilitado_MultiEmpresa", &TEventoUF::UFHabilitado_MultiEmpresa, {"pUF"}).Reads();
    // One input and two outputs: the code goes in, and the id and the name come back through the
    // Out parameters.
    t.Publish("BancoSetText", &TEventoUF::BancoSetText, {"pCodigo", Out("iId"), Out("sNome")}).Reads();
    t.Publish("BandeiraTEF_Descricao", &TEventoUF::BandeiraTEF_Descricao, {"pId"}).Reads();
    t.Publish("RedeTEF_Descricao", &TEventoUF::RedeTEF_Descricao, {"pId"}).Reads();
    t.Publish("ListaBandeiraTEF", &TEventoUF::ListaBandeiraTEF).Reads();
    t.Publish("ListaRedeTEF", &TEventoUF::ListaRedeTEF).Reads();
}

void PublicarLinha(platform::rpc::MethodTable<TSMEvento>& table) {
    // This is the longest group, and all but one of its entries are reads. The exception is
    // ValorRemarcacao near the end, which is why the alias for the access rules is declared here.
    auto t = table.Service<&TSMEvento::Linha>();
    namespace rule = platform::rpc::rule;
    using platform::rpc::Out;
    // The name is published exactly as the member is spelled, with its capital I. Changing the
    // spelling of the text would publish a different method.
    t.Publish("CodigoEmpresaLInha", &TEventoLinha::CodigoEmpresaLInha, {"Linha_Codigo"}).Reads();
    t.Publish("EmpresaLinha", &TEventoLinha::EmpresaLinha, {"Linha_Codigo"}).Reads();
    t.Publish("LinhaSetText", &TEventoLinha::LinhaSetText, {"Linha_Codigo"}).Reads();
    t.Publish("PrefixoLinha", &TEventoLinha::PrefixoLinha, {"Linha_Codigo", "Categoria_Codigo"}).Reads();
    // The three outputs come back together, so a client gets the id, the name and the usual name
    // of a company in one call.
    t.Publish("EmpresaSetText", &TEventoLinha::EmpresaSetText, {"Codigo", Out("Id"), Out("Nome"), Out("NomeUsual")})
        .Reads();
    t.Publish("CNPJPessoaEmpresa", &TEventoLinha::CNPJPessoaEmpresa, {"Codigo"}).Reads();
    t.Publish("CategoriaSATConvencional", &TEventoLinha::CategoriaSATConvencional).Reads();
    t.Publish("CategoriaSAT_Lista", &TEventoLinha::CategoriaSAT_Lista, {"MapaPoltrona_Id"}).Reads();
    t.Publish("CategoriaSetText", &TEventoLinha::CategoriaSetText, {"Text"}).Reads();
    t.Publish("TipoVeiculoSetText", &TEventoLinha::TipoVeiculoSetText, {"TipoVeiculo_Id"}).Reads();
    t.Publish("TipoVeiculo_DescricaoReduzida", &TEventoLinha::TipoVeiculo_DescricaoReduzida, {"CategoriaSAT"}).Reads();
    t.Publish("TipoVeiculo_Id", &TEventoLinha::TipoVeiculo_Id, {"CategoriaSAT"}).Reads();
    t.Publish("VeiculoPlaca", &TEventoLinha::VeiculoPlaca, {"VeiculoCodigo"}).Reads();
    t.Publish("ProdutoDescricaoSetText", &TEventoLinha::ProdutoDescricaoSetText, {"pCodigo"}).Reads();
    t.Publish("ProdutoSetText", &TEventoLinha::ProdutoSetText, {"Codigo"}).Reads();
    t.Publish("Horario", &TEventoLinha::Horario, {"Filtro"}).Reads();
    t.Publish("MapaPoltronaId_Viagem", &TEventoLinha::MapaPoltronaId_Viagem, {"iViagem_Id"}).Reads();
    t.Publish("VerificarVendaMultiplasTarifas", &TEventoLinha::VerificarVendaMultiplasTarifas, {"Horario_Id"}).Reads();
    t.Publish("CarregarAcaoDeVendaNoMenu", &TEventoLinha::CarregarAcaoDeVendaNoMenu, {"pAgencia_Codigo"}).Reads();
    t.Publish("TipoBilhete_Descricao", &TEventoLinha::TipoBilhete_Descricao, {"pTipoBilhete_Codigo"}).Reads();
    t.Publish("ViagemMotivoTipo", &TEventoLinha::ViagemMotivoTipo).Reads();
    // ViagemMotivoTipo_Id takes the reason, and the entry below takes its id. The Default and
    // Acompanhante entries after them take no parameter, so the service decides which reason they
    // stand for.
    t.Publish("ViagemMotivoTipo_Id", &TEventoLinha::ViagemMotivoTipo_Id, {"MotivoViagem"}).Reads();
    t.Publish("ViagemMotivoTipo_Descricao", &TEventoLinha::ViagemMotivoTipo_Descricao, {"MotivoViagem_Id"}).Reads();
    t.Publish("ViagemMotivoTipo_Id_Default", &TEventoLinha::ViagemMotivoTipo_Id_Default).Reads();
    t.Publish("ViagemMotivoTipo_Descricao_Default", &TEventoLinha::ViagemMotivoTipo_Descricao_Default).Reads();
    t.Publish("ViagemMotivoTipo_Acompanhante_Id", &TEventoLinha::ViagemMotivoTipo_Acompanhante_Id).Reads();
    t.Publish("ViagemMotivoTipo_Acompanhante_Descricao", &TEventoLinha::ViagemMotivoTipo_Acompanhante_Descricao)
        .Reads();
    // Although its name suggests a plain value look-up, this is declared as a write because it
    // sets the reprint mark. The Owner rule ties it to the agency in pAgencia, so that parameter
    // takes part in the access check and cannot be dropped as redundant.
    t.Publish("ValorRemarcacao", &TEventoLinha::ValorRemarcacao,
              {"pAgencia", "pEmpresa", "pSerie", "pModelo", "pBilhete"})
        .Writes(rule::Owner,
                "the agency named is the principal's and the reschedule's sale is that agency's; only its "
                "reprint mark is set");
    // Names the ticket in the same order as ValorRemarcacao, series before model, but without the
    // agency and as a read, so no ownership rule applies.
    t.Publish("ValorSubstituicao", &TEventoLinha::ValorSubstituicao, {"pEmpresa", "pSerie", "pModelo", "pBilehte"})
        .Reads();
}

void PublicarPessoa(platform::rpc::MethodTable<TSMEvento>& table) {
    // Every entry here is a read, which is why this function needs no alias for the access rules.
    auto t = table.Service<&TSMEvento::Pessoa>();
    t.Publish("ClienteSetText", &TEventoPessoa::ClienteSetText, {"Text", "Filtro"}).Reads();
    // PessoaSetText and PessoaJovemSetText share one parameter list, so a client can swap one for
    // the other by name alone. The CPF entry that follows takes only the document.
    t.Publish("PessoaSetText", &TEventoPessoa::PessoaSetText, {"CPF_CNPJ", "Tipo", "Id"}).Reads();
    t.Publish("PessoaJovemSetText", &TEventoPessoa::PessoaJovemSetText, {"CPF_CNPJ", "Tipo", "Id"}).Reads();
    t.Publish("PessoaCPFSetText", &TEventoPessoa::PessoaCPFSetText, {"CPF"}).Reads();
    t.Publish("PessoaCPF_CNPJSetTex", &TEventoPessoa::PessoaCPF_CNPJSetTex, {"CPF_CNPJ", "pExcept"}).Reads();
    t.Publish("PessoaFisicaNomeCPF", &TEventoPessoa::PessoaFisicaNomeCPF, {"PessoaFisica_Id"}).Reads();
    t.Publish("PessoaIDSetTex", &TEventoPessoa::PessoaIDSetTex, {"Pessoa_Id"}).Reads();
    // This entry and ContratoClientePessoa take the same six parameters in the same order. A
    // change to one list should be weighed against the other.
    t.Publish("ContratoRequisitadaPessoa", &TEventoPessoa::ContratoRequisitadaPessoa,
              {"Pessoa_Id", "Nome", "NomeUsual", "NumDocto", "RG", "Telefone"}).Reads();
    t.Publish("ContratoClientePessoa", &TEventoPessoa::ContratoClientePessoa,
              {"Pessoa_Id", "Nome", "NomeUsual", "NumDocto", "RG", "Telefone"}).Reads();
    t.Publish("FuncionarioSetText", &TEventoPessoa::FuncionarioSetText, {"Codigo", "Filtro"}).Reads();
    t.Publish("FuncionarioSatSetText", &TEventoPessoa::FuncionarioSatSetText, {"Codigo", "Filtro"}).Reads();
    t.Publish("PessoaFuncionarioCodigoSetTex", &TEventoPessoa::PessoaFuncionarioCodigoSetTex, {"Codigo"}).Reads();
    t.Publish("MotoristaSetText", &TEventoPessoa::MotoristaSetText, {"PessoaFuncionario_Codigo"}).Reads();
    // Takes two codes, Codigo and then CodigoSAT. BuscarTipoRmd below expects the second kind, as
    // Funcionario_CodigoSAT.
    t.Publish("Funcionario_NomeUsual", &TEventoPessoa::Funcionario_NomeUsual, {"Codigo", "CodigoSAT"}).Reads();
    t.Publish("BuscarTipoRmd", &TEventoPessoa::BuscarTipoRmd, {"RMD", "Funcionario_CodigoSAT"}).Reads();
    t.Publish("TipoRmdSetText", &TEventoPessoa::TipoRmdSetText, {"pCodigo"}).Reads();
    t.Publish("UsuarioLoginSetText", &TEventoPessoa::UsuarioLoginSetText, {"Text"}).Reads();
    t.Publish("UsuarioNome", &TEventoPessoa::UsuarioNome, {"Login"}).Reads();
    t.Publish("VerificarPermissaoIsentarRemarcacao", &TEventoPessoa::VerificarPermissaoIsentarRemarcacao,
              {"Pessoa_Id", "Nome"}).Reads();
    t.Publish("VerificaPesquisaSatisfacao", &TEventoPessoa::VerificaPesquisaSatisfacao, {"usuario"}).Reads();
}

void PublicarPasse(platform::rpc::MethodTable<TSMEvento>& table) {
    // The pass checks come in families: most have a form that takes the number alone and one that
    // also takes the holder's document. All are reads; only the last entry of the group changes
    // data.
    auto t = table.Service<&TSMEvento::Passe>();
    namespace rule = platform::rpc::rule;
    t.Publish("NumeroPessoaPasseSetText", &TEventoPasse::NumeroPessoaPasseSetText, {"Numero"}).Reads();
    t.Publish("VerificarPasseLivreSetText", &TEventoPasse::VerificarPasseLivreSetText, {"Numero"}).Reads();
    // Here the pass number comes first and the CPF second.
    // VerificarPasseDeficienteDocumentoSetText below has them the other way round, so a call
    // copied from one to the other would send each value in the other's place.
    t.Publish("VerificarPasseLivreNumeroCPFSetText", &TEventoPasse::VerificarPasseLivreNumeroCPFSetText,
              {"sNumero", "sCpf"}).Reads();
    t.Publish("VerificarPasseAuditoresSetText", &TEventoPasse::VerificarPasseAuditoresSetText, {"Numero"}).Reads();
    t.Publish("VerificarPasseAuditoresNumeroCPFSetText", &TEventoPasse::VerificarPasseAuditoresNumeroCPFSetText,
              {"sNumero", "sCpf"}).Reads();
    t.Publish("VerificarPasseDeficienteSetText", &TEventoPasse::VerificarPasseDeficienteSetText, {"Numero"}).Reads();
    t.Publish("VerificarPasseDeficienteDocumentoSetText", &TEventoPasse::VerificarPasseDeficienteDocumentoSetText,
              {"sCPF", "sNumero"}).Reads();
    t.Publish("VerificarPasseDeficientePessoaId", &TEventoPasse::VerificarPasseDeficientePessoaId, {"iPessoa_Id"})
        .Reads();
    // Looks up by the id of the pass, whereas VerificarPasseDeficientePessoaId above goes by the
    // id of the person; the two ids are not interchangeable.
    t.Publish("VerificarPasseAcompanhanteSetText", &TEventoPasse::VerificarPasseAcompanhanteSetText,
              {"PessoaPasse_Id"}).Reads();
    t.Publish("PessoaPasseCategoria", &TEventoPasse::PessoaPasseCategoria, {"pPessoaPasse_Id"}).Reads();
    // A write under rule None: no ownership or permission is asked of the caller, and the stored
    // reason rests on the method setting only the two assistance flags. If it ever sets more, both
    // the rule and its text must be chosen again.
    t.Publish("AtualizarPessoaPasseDeficiente", &TEventoPasse::AtualizarPessoaPasseDeficiente,
              {"pPessoaPasse_Id", "eNecessitaDeAuxilioNoEmbarque", "eTipoDeAuxilioNoEmbarque"})
        .Writes(rule::None,
                "a pass is its holder's, served at every agency, and this sets only its two "
                "boarding-assistance flags");
}

}  // namespace

// The calls fix the order of the published methods across the five services. Each group is
// published whole, so a method added to an early group moves all the later ones.
void TSMEvento::Publish(platform::rpc::MethodTable<TSMEvento>& t) {
    PublicarSeccionamento(t);
    PublicarUF(t);
    PublicarLinha(t);
    PublicarPessoa(t);
    PublicarPasse(t);
}

// Each accessor returns a new service by value, built on the face's write and read connections in
// that order. The tables above name these accessors, so a renamed accessor must be changed in its
// publishing function too.
TEventoSeccionamento TSMEvento::Seccionamento() const { return TEventoSeccionamento(Gravacao(), Leitura()); }
TEventoUF TSMEvento::UF() const { return TEventoUF(Gravacao(), Leitura()); }
TEventoLinha TSMEvento::Linha() const { return TEventoLinha(Gravacao(), Leitura()); }
TEventoPessoa TSMEvento::Pessoa() const { return TEventoPessoa(Gravacao(), Leitura()); }
TEventoPasse TSMEvento::Passe() const { return TEventoPasse(Gravacao(), Leitura()); }
