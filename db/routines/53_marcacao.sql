-- Stand-ins of the company routines that seat holds, seat checks, the seat-map packets,
-- the delay look-up and the trip totals call, and the two look-up views. Each keeps the
-- contract the server relies on (arguments in order, result columns, the Mensagem
-- convention, answers left in a TEMPORARY table named like the procedure) with the least
-- logic that makes the callers' paths real; the company's own routines replace them in
-- production.

DELIMITER //

-- Kilometre of a stop along a line in a direction ('1' or 'Ida' outbound, anything else
-- return). Stands in for the company function; NULL when the stop is not on the line.
CREATE OR REPLACE FUNCTION VRK.Func_LinhaKmPercurso(
  pLinha_Codigo VARCHAR(10), pSeccionamento_Codigo VARCHAR(10), pSentido VARCHAR(5))
RETURNS DOUBLE
READS SQL DATA
BEGIN
  RETURN (SELECT k.KmPercurso
            FROM VRK.Linha l
            JOIN VRK.ItinerarioLinhaRota ilr ON ilr.Linha_Id = l.Id
            JOIN VRK.LinhaKmTempo k ON k.ItinerarioLinhaRota_Id = ilr.Id
             AND k.Sentido = IF(pSentido IN ('1', 'Ida'), '1', '2')
            JOIN VRK.ComplementoRota c ON c.Id = k.ComplementoRota_Id
            JOIN VRK.Seccionamento s ON s.Id = c.Seccionamento_Id AND s.Codigo = pSeccionamento_Codigo
           WHERE l.Codigo = pLinha_Codigo
           ORDER BY k.Id LIMIT 1);
END //

-- Whether two stretches of a line share a piece of road: each starts before the other
-- ends. A stop the line does not know counts as the line's first (boarding) or last
-- (alighting) stop, so it never hides an overlap.
CREATE OR REPLACE FUNCTION VRK.Func_TrechoSobrepoe(
  pLinha_Codigo VARCHAR(10), pSentido VARCHAR(5), pEmbarque1 VARCHAR(10), pDesembarque1 VARCHAR(10),
  pEmbarque2 VARCHAR(10), pDesembarque2 VARCHAR(10))
RETURNS INT
READS SQL DATA
BEGIN
  DECLARE e1, d1, e2, d2 DOUBLE;
  SET e1 = IFNULL(VRK.Func_LinhaKmPercurso(pLinha_Codigo, pEmbarque1, pSentido), -1);
  SET d1 = IFNULL(VRK.Func_LinhaKmPercurso(pLinha_Codigo, pDesembarque1, pSentido), 1e9);
  SET e2 = IFNULL(VRK.Func_LinhaKmPercurso(pLinha_Codigo, pEmbarque2, pSentido), -1);
  SET d2 = IFNULL(VRK.Func_LinhaKmPercurso(pLinha_Codigo, pDesembarque2, pSentido), 1e9);
  RETURN e1 < d2 AND e2 < d1;
END //

-- Why a seat may not be taken on a stretch, NULL when it may: a seat not on the
-- departure's seat map (Func_PoltronaNoMapa), a valid ticket (a
-- reservation too, unless the caller may take reserved seats) other than the one being
-- changed, or a hold other than the caller's own semaphore, on an overlapping stretch.
CREATE OR REPLACE FUNCTION VRK.Func_PoltronaOcupada(
  pLinha VARCHAR(10), pDataSaida DATE, pHoraSaida TIME, pSentido VARCHAR(5), pEmbarque VARCHAR(10),
  pDesembarque VARCHAR(10), pPoltrona INT, pPodeSobreporReserva INT, pPassagem_Id INT, pSemaforo_Id INT)
RETURNS VARCHAR(255)
READS SQL DATA
BEGIN
  IF NOT VRK.Func_PoltronaNoMapa(pLinha, pSentido, pDataSaida, pHoraSaida, pPoltrona) THEN
    RETURN CONCAT('Poltrona ', pPoltrona, ' não existe no mapa de poltronas desta partida.');
  END IF;
  IF EXISTS (SELECT 1 FROM VRK.PoltronaTomada p
              WHERE p.CodLin = pLinha AND p.Sentido = IF(pSentido IN ('1', 'Ida'), '1', '2')
                AND p.Saida = pDataSaida AND p.HorInic = pHoraSaida AND p.Poltrona = pPoltrona
                AND p.Id <> IFNULL(pPassagem_Id, 0)
                AND (IFNULL(pPodeSobreporReserva, 0) = 0 OR NOT p.Reserva)
                AND VRK.Func_TrechoSobrepoe(pLinha, pSentido, pEmbarque, pDesembarque, p.CodEmb, p.Desemb)) THEN
    RETURN CONCAT('Poltrona ', pPoltrona, ' já vendida ou reservada neste trecho.');
  END IF;
  IF EXISTS (SELECT 1 FROM DaROD.MSGPA90 h
              WHERE h.Linha = pLinha AND h.DataSaida = pDataSaida AND h.HoraSaida = pHoraSaida
                AND h.Sentido = pSentido AND h.Poltrona = pPoltrona AND h.Id <> IFNULL(pSemaforo_Id, 0)
                AND VRK.Func_TrechoSobrepoe(pLinha, pSentido, pEmbarque, pDesembarque, h.Embarque, h.Desembarque)) THEN
    RETURN CONCAT('Poltrona ', pPoltrona, ' marcada por outro terminal neste trecho.');
  END IF;
  RETURN NULL;
END //

-- Seat hold. Stands in for the company procedure: one row (Mensagem, Semaforo_Id), the
-- refusal text with no semaphore, or no text and the new semaphore's id. The hold takes
-- the seat guard (Proc_GuardarPoltrona) before its check, so it must run inside a
-- transaction; two terminals asking together get one semaphore and one refusal, and a
-- sale of the seat under way elsewhere is waited for.
CREATE OR REPLACE PROCEDURE VRK.Proc_MarcarPoltrona1(
  IN pAgencia VARCHAR(10), IN pAgente VARCHAR(10), IN pLinha VARCHAR(10), IN pDataSaida DATE,
  IN pHoraSaida TIME, IN pSentido VARCHAR(5), IN pOrigem VARCHAR(10), IN pDestino VARCHAR(10),
  IN pEmbarque VARCHAR(10), IN pDesembarque VARCHAR(10), IN pTipoVeiculo_Id INT, IN pPoltrona INT,
  IN pPodeSobreporReserva INT, IN pPassagem_Id INT, IN pDataViagem DATE, IN pHoraViagem TIME,
  IN pReservado1 VARCHAR(255), IN pReservado2 VARCHAR(255))
BEGIN
  DECLARE vMensagem VARCHAR(255) DEFAULT NULL;
  DECLARE vId INT DEFAULT NULL;
  CALL VRK.Proc_GuardarPoltrona(pLinha, pSentido, pDataSaida, pHoraSaida, pPoltrona);
  SET vMensagem = VRK.Func_PoltronaOcupada(pLinha, pDataSaida, pHoraSaida, pSentido, pEmbarque,
                                           pDesembarque, pPoltrona, pPodeSobreporReserva, pPassagem_Id, 0);
  IF vMensagem IS NULL THEN
    INSERT INTO DaROD.MSGPA90 (Agencia, Agente, Linha, DataSaida, HoraSaida, Sentido, Origem, Destino,
                               Embarque, Desembarque, TipoVeiculo_Id, Poltrona, PodeSobreporReserva,
                               Passagem_Id, DataViagem, HoraViagem)
    VALUES (pAgencia, pAgente, pLinha, pDataSaida, pHoraSaida, pSentido, pOrigem, pDestino, pEmbarque,
            pDesembarque, pTipoVeiculo_Id, pPoltrona, IFNULL(pPodeSobreporReserva, 0), pPassagem_Id,
            pDataViagem, pHoraViagem);
    SET vId = LAST_INSERT_ID();
  END IF;
  SELECT vMensagem AS Mensagem, vId AS Semaforo_Id;
END //

-- Release of a hold. Stands in for the company procedure: removes the holds of that
-- agency and operator on that seat and stretch of the departure.
CREATE OR REPLACE PROCEDURE VRK.Proc_DesmarcarPoltrona(
  IN pAgencia VARCHAR(10), IN pAgente VARCHAR(10), IN pLinha VARCHAR(10), IN pDataSaida DATE,
  IN pHoraSaida TIME, IN pSentido VARCHAR(5), IN pEmbarque VARCHAR(10), IN pDesembarque VARCHAR(10),
  IN pPoltrona INT)
BEGIN
  DELETE FROM DaROD.MSGPA90
   WHERE Agencia = pAgencia AND Agente <=> pAgente AND Linha = pLinha AND DataSaida = pDataSaida
     AND HoraSaida = pHoraSaida AND Sentido = pSentido AND Embarque = pEmbarque
     AND Desembarque = pDesembarque AND Poltrona = pPoltrona;
END //

-- Seat check before a sale. Stands in for the company procedure: leaves in its answer
-- table one row with the reason the seat may not be used, or no row.
CREATE OR REPLACE PROCEDURE VRK.Proc_VerificarPoltrona(
  IN pAgencia VARCHAR(10), IN pAgente VARCHAR(10), IN pLinha VARCHAR(10), IN pDataSaida DATE,
  IN pHoraSaida TIME, IN pSentido VARCHAR(5), IN pEmbarque VARCHAR(10), IN pDesembarque VARCHAR(10),
  IN pPoltrona INT, IN pPodeSobreporReserva INT, IN pPassagem_Id INT, IN pSemaforo_Id INT)
BEGIN
  DECLARE vMensagem VARCHAR(255);
  DROP TEMPORARY TABLE IF EXISTS Proc_VerificarPoltrona;
  CREATE TEMPORARY TABLE Proc_VerificarPoltrona (Mensagem VARCHAR(255) NULL);
  SET vMensagem = VRK.Func_PoltronaOcupada(pLinha, pDataSaida, pHoraSaida, pSentido, pEmbarque, pDesembarque,
                                           pPoltrona, pPodeSobreporReserva, pPassagem_Id, pSemaforo_Id);
  IF vMensagem IS NOT NULL THEN
    INSERT INTO Proc_VerificarPoltrona (Mensagem) VALUES (vMensagem);
  END IF;
END //

-- Benefit multiplier of a schedule for a stretch. Stands in for the company function:
-- 2 on a schedule that runs simultaneous operation, 1 on any other, NULL when the
-- schedule or a stop is unknown.
CREATE OR REPLACE FUNCTION VRK.Func_ConsMultiplicadorBeneficioHorario(
  pHorario_Id INT, pOrigem_Id INT, pDestino_Id INT)
RETURNS INT
READS SQL DATA
BEGIN
  IF pOrigem_Id IS NULL OR pDestino_Id IS NULL THEN
    RETURN NULL;
  END IF;
  RETURN (SELECT IF(AproveitamentoSimultaneo, 2, 1) FROM VRK.Horario WHERE Id = pHorario_Id);
END //

-- Scheduled local departure at a stop, of a regular trip (schedule and date) and of an
-- extra one (trip). Stand in for the company functions: the departure plus one minute
-- per kilometre (regular) or the stop's minutes from the departure (extra); NULL when
-- the stop is not on the route.
CREATE OR REPLACE FUNCTION VRK.Func_HorarioSaidaLocal(pHorario_Id INT, pData DATE, pSeccionamento_Id INT)
RETURNS DATETIME
READS SQL DATA
BEGIN
  RETURN (SELECT TIMESTAMP(pData, h.HoraSaida) + INTERVAL ROUND(k.KmPercurso) MINUTE
            FROM VRK.Horario h
            JOIN VRK.ItinerarioLinhaRota ilr ON ilr.Linha_Id = h.Linha_Id
            JOIN VRK.LinhaKmTempo k ON k.ItinerarioLinhaRota_Id = ilr.Id
             AND k.Sentido = IF(h.Sentido = 'Ida', '1', '2')
            JOIN VRK.ComplementoRota c ON c.Id = k.ComplementoRota_Id AND c.Seccionamento_Id = pSeccionamento_Id
           WHERE h.Id = pHorario_Id
           ORDER BY k.Id LIMIT 1);
END //

CREATE OR REPLACE FUNCTION VRK.Func_ViagemSaidaLocal(pViagem_Id INT, pSeccionamento_Id INT)
RETURNS DATETIME
READS SQL DATA
BEGIN
  RETURN (SELECT TIMESTAMP(v.DataSaida, v.HoraSaida) + INTERVAL vi.TempoTotal MINUTE
            FROM VRK.Viagem v
            JOIN VRK.ViagemItem vi ON vi.Viagem_Id = v.Id
            JOIN VRK.ComplementoRota c ON c.Id = vi.ComplementoRota_Id AND c.Seccionamento_Id = pSeccionamento_Id
           WHERE v.Id = pViagem_Id
           ORDER BY vi.Id LIMIT 1);
END //

-- Total kilometres of a trip: the farthest stop of its line in its direction. Stands in
-- for the company function; NULL for an unknown trip.
CREATE OR REPLACE FUNCTION VRK.Func_ViagemKmTotal(pViagem_Id INT)
RETURNS DOUBLE
READS SQL DATA
BEGIN
  RETURN (SELECT MAX(k.KmPercurso)
            FROM VRK.Viagem v
            JOIN VRK.Horario h ON h.Id = v.Horario_Id
            JOIN VRK.ItinerarioLinhaRota ilr ON ilr.Linha_Id = h.Linha_Id
            JOIN VRK.LinhaKmTempo k ON k.ItinerarioLinhaRota_Id = ilr.Id
             AND k.Sentido = IF(h.Sentido = 'Ida', '1', '2')
           WHERE v.Id = pViagem_Id);
END //

DELIMITER ;

-- The schedules of the lines for selection dialogs.
CREATE OR REPLACE VIEW VRK.View_Horario AS
SELECT Horario.Id AS Horario_Id, Linha.Id AS Linha_Id, Linha.Codigo AS Linha_Codigo,
       CAST(CONCAT(IFNULL(Origem.Nome, ''), ' x ', IFNULL(Destino.Nome, '')) AS CHAR(103)) AS Linha_Descricao,
       Horario.Descricao AS Horario_Descricao, Horario.HoraSaida AS Horario_HoraSaida,
       Horario.Sentido AS Horario_Sentido, TipoVeiculo.Id AS TipoVeiculo_Id,
       TipoVeiculo.Descricao_Empresa AS TipoVeiculo_DescEmpresa,
       TipoVeiculo.Descricao_Reduzida AS TipoVeiculo_DescReduzida,
       TipoVeiculo.CategoriaSAT AS TipoVeiculo_CategoriaSAT, Horario.Intermediario AS Horario_Intermediario,
       MapaPoltrona.Id AS MapaPoltrona_Id, MapaPoltrona.Descricao AS MapaPoltrona_Descricao,
       CAST((SELECT COUNT(*) FROM VRK.MapaPoltronaItem i WHERE i.MapaPoltrona_Id = MapaPoltrona.Id) AS SIGNED)
         AS MapaPoltrona_Poltronas,
       SeccRef.Id AS SeccRef_Id, SeccRef.Codigo AS SeccRef_Codigo, SeccRef.Nome AS SeccRef_Nome
  FROM VRK.Horario
  JOIN VRK.Linha ON Linha.Id = Horario.Linha_Id
  LEFT JOIN VRK.Seccionamento Origem ON Origem.Id = Linha.SeccionamentoOrigem_Id
  LEFT JOIN VRK.Seccionamento Destino ON Destino.Id = Linha.SeccionamentoDestino_Id
  LEFT JOIN VRK.TipoVeiculo ON TipoVeiculo.Id = Horario.TipoVeiculo_Id
  LEFT JOIN VRK.MapaPoltrona ON MapaPoltrona.Id = Horario.MapaPoltrona_Id
  LEFT JOIN VRK.Seccionamento SeccRef ON SeccRef.Id = Horario.Seccionamento_Id_Referencia;

-- The trips with their line, company, schedule and vehicle type.
CREATE OR REPLACE VIEW VRK.View_Viagem AS
SELECT Viagem.Id AS Viagem_Id, Linha.Id AS Linha_Id, Linha.Codigo AS Linha_Codigo,
       CAST(IF(Horario.Sentido = 'Ida', CONCAT(IFNULL(Origem.Nome, ''), ' x ', IFNULL(Destino.Nome, '')),
               CONCAT(IFNULL(Destino.Nome, ''), ' x ', IFNULL(Origem.Nome, ''))) AS CHAR(103)) AS Linha_Descricao,
       PessoaEmpresa.Id AS Empresa_Id, PessoaEmpresa.Codigo AS Empresa_Codigo, Pessoa.Nome AS Empresa_Nome,
       Pessoa.NomeUsual AS Empresa_NomeUsual,
       CAST(CONCAT_WS(' ', Linha.Codigo, DATE_FORMAT(Viagem.DataSaida, '%d/%m/%Y'),
                      TIME_FORMAT(Viagem.HoraSaida, '%H:%i'), Horario.Sentido) AS CHAR(120)) AS Viagem_Descricao,
       Viagem.Intermediaria AS Viagem_Intermediaria, Horario.HoraSaida AS Horario_HoraSaida,
       Horario.Sentido AS Horario_Sentido, Viagem.DataSaida AS Viagem_DataSaida,
       Viagem.HoraSaida AS Viagem_HoraSaida, Viagem.Tipo AS Viagem_Tipo, Viagem.MapaViagem AS Viagem_MapaViagem,
       TipoVeiculo.Id AS TipoVeiculo_Id, TipoVeiculo.CategoriaSAT AS TipoVeiculo_CategoriaSAT,
       TipoVeiculo.Descricao_Empresa AS TipoVeiculo_DescEmpresa
  FROM VRK.Viagem
  JOIN VRK.Horario ON Horario.Id = Viagem.Horario_Id
  JOIN VRK.Linha ON Linha.Id = Horario.Linha_Id
  LEFT JOIN VRK.Seccionamento Origem ON Origem.Id = Linha.SeccionamentoOrigem_Id
  LEFT JOIN VRK.Seccionamento Destino ON Destino.Id = Linha.SeccionamentoDestino_Id
  LEFT JOIN VRK.Pessoa ON Pessoa.Id = Linha.Pessoa_Id
  LEFT JOIN VRK.PessoaEmpresa ON PessoaEmpresa.Pessoa_Id = Linha.Pessoa_Id
  LEFT JOIN VRK.TipoVeiculo ON TipoVeiculo.Id = Viagem.TipoVeiculo_Id;
