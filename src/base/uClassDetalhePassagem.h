// uClassDetalhePassagem: `TDetalhePassagem`, the seat and ticket detail one seat step of
// a sale works on: the form key, the trip (line, date, time, direction, category, seat),
// the four places and the selling agency, the passenger's document, the seat lock and the
// ticket it belongs to, and the fare components. The seat checks, the seat-lock refresh
// and the reservation recorder take it; clients send it as "uClassDetalhePassagem.
// TDetalhePassagem" with the fields under these names, in this order.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/rpc/Transfer.h"

// What the detail is written for: a confirmation of a marked seat, a sale, a reservation.
VELUMAR_ENUM(TTipoReserva, Confirmacao, Venda, Reserva)

class TDetalhePassagem {
public:
    TTipoReserva Tipo = Confirmacao;
    std::string Codigo;
    std::string Empresa;
    std::string Modelo;
    std::string Serie;
    std::string Bilhete;
    std::string CodLin;
    platform::TDateTime Saida;
    platform::TDateTime HorInic;
    std::string Viagem;
    platform::TDateTime HorPart;
    std::string Sentido;  // "1" outward, anything else the return
    std::string Categ;
    std::string Poltrona;  // "00": no seat
    std::string CodOrig;
    std::string CodDes;
    std::string CodEmb;
    std::string Desemb;
    std::string CodAgExt;  // the selling agency
    std::string Agencia;
    std::string Operador;  // the agent's code
    std::string NomePass;
    std::string NumDoc;
    std::string OrgExp;
    std::string Fone;
    platform::TDateTime Venda;
    platform::TDateTime Hora;
    std::string NumAlp;
    std::string TipoHorarioConexao;
    bool MelhorIdade = false;
    int32_t Semaforo_Id = 0;  // the seat lock (DaRod.MSGPA90)
    int32_t MSGPA50_Id = 0;   // the ticket, when it exists already
    bool PodeSobrepor = false;
    platform::Currency Tarifa;
    platform::Currency TaxaEmbarque;
    platform::Currency Seguro;
    platform::Currency Adicional;
    platform::Currency Pedagio;
    platform::Currency Balsa;
    platform::Currency DescontoRecurso;
    platform::Currency DescontoEfetivo;
    platform::Currency DescontoLimite;
    bool AlpTelevenda = false;
    bool MarcacaoIdosoParcial = false;
    std::string ConexaoOrigem;
    std::string ConexaoDestino;
    std::string ConexaoEmbarque;
    std::string ConexaoDesembarque;
    int32_t Passageiro_Id = 0;
    int32_t Pessoa_Id = 0;
    platform::TDateTime PassageiroDataNascimento;
};

VELUMAR_TRANSFER(TDetalhePassagem, "uClassDetalhePassagem", Tipo, Codigo, Empresa, Modelo, Serie, Bilhete,
                 CodLin, Saida, HorInic, Viagem, HorPart, Sentido, Categ, Poltrona, CodOrig, CodDes, CodEmb,
                 Desemb, CodAgExt, Agencia, Operador, NomePass, NumDoc, OrgExp, Fone, Venda, Hora, NumAlp,
                 TipoHorarioConexao, MelhorIdade, Semaforo_Id, MSGPA50_Id, PodeSobrepor, Tarifa, TaxaEmbarque,
                 Seguro, Adicional, Pedagio, Balsa, DescontoRecurso, DescontoEfetivo, DescontoLimite,
                 AlpTelevenda, MarcacaoIdosoParcial, ConexaoOrigem, ConexaoDestino, ConexaoEmbarque,
                 ConexaoDesembarque, Passageiro_Id, Pessoa_Id, PassageiroDataNascimento)
